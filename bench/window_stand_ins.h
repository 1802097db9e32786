// Dialogs that answer nothing and a shell that opens nothing: the window's
// benchmarks drive the application object without a user.
#pragma once

#include <string>
#include <vector>

#include "platform/shell.h"
#include "ui/dialogs.h"

namespace lumerith::bench {

class SilentDialogs final : public Dialogs {
    void show_information(const std::string&, const std::string&) override {}
    void show_warning(const std::string&, const std::string&) override {}
    void show_error(const std::string&, const std::string&) override {}
    bool show_yes_no(const std::string&, const std::string&) override { return false; }
    std::string show_folder_chooser(const std::string&) override { return {}; }
    std::string show_open_file_chooser(const std::string&, const std::vector<FileFilter>&) override { return {}; }
    std::string show_save_file_chooser(const std::string&, const std::string&,
                                       const std::vector<FileFilter>&) override {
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
