// Every message box and every file or folder chooser goes through this
// interface, so that the commands can be driven by tests with scripted answers.
#pragma once

#include <string>
#include <vector>

namespace lumerith {

// One named pattern filter of a chooser: {"CSVファイル", "*.csv"}. Several
// patterns are separated by spaces ("*.png *.jpg").
struct FileFilter {
    std::string name;
    std::string patterns;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Modal boxes; each returns once the user has closed it.
    virtual void information(const std::string& title, const std::string& text) = 0;
    virtual void warning(const std::string& title, const std::string& text) = 0;
    virtual void error(const std::string& title, const std::string& text) = 0;
    virtual bool ask_yes_no(const std::string& title, const std::string& text) = 0;

    // Choosers; each returns the chosen path, or an empty text when cancelled.
    virtual std::string choose_folder(const std::string& title) = 0;
    virtual std::string choose_open_file(const std::string& title, const std::vector<FileFilter>& filters) = 0;
    // `default_suffix` (without the dot) is added to a name typed without one.
    virtual std::string choose_save_file(const std::string& title, const std::string& default_suffix,
                                         const std::vector<FileFilter>& filters) = 0;
};

}  // namespace lumerith
