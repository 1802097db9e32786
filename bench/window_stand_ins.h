// Dialogs that answer nothing and a shell that opens nothing: the window's
// benchmarks drive the application object without a user.
#pragma once

#include <string>
#include <vector>

#include "platform/shell.h"
#include "ui/dialogs.h"

namespace lumerith::bench {

class SilentDialogs final : public Dialogs {
public:
    void information(const std::string&, const std::string&) override {}
    void warning(const std::string&, const std::string&) override {}
    void error(const std::string&, const std::string&) override {}
    bool ask_yes_no(const std::string&, const std::string&) override { return false; }
    std::string choose_folder(const std::string&) override { return {}; }
    std::string choose_open_file(const std::string&, const std::vector<FileFilter>&) override { return {}; }
    std::string choose_save_file(const std::string&, const std::string&, const std::vector<FileFilter>&) override {
        return {};
    }
};

class NoShell final : public Shell {
public:
    void open(const std::string&) override {}
    void print(const std::string&) override {}
    void show_in_folder(const std::string&) override {}
};

}  // namespace lumerith::bench
