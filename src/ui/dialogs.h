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

// The public calls count the boxes and choosers open, so that a box the
// window would show on its own (the end of a search) can wait until the user
// has closed the one in front of it instead of stacking on it; each kind of
// dialogs only shows them.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Modal boxes; each returns once the user has closed it.
    void information(const std::string& title, const std::string& text) {
        const Open open(open_);
        show_information(title, text);
    }
    void warning(const std::string& title, const std::string& text) {
        const Open open(open_);
        show_warning(title, text);
    }
    void error(const std::string& title, const std::string& text) {
        const Open open(open_);
        show_error(title, text);
    }
    bool ask_yes_no(const std::string& title, const std::string& text) {
        const Open open(open_);
        return show_yes_no(title, text);
    }

    // Choosers; each returns the chosen path, or an empty text when cancelled.
    std::string choose_folder(const std::string& title) {
        const Open open(open_);
        return show_folder_chooser(title);
    }
    std::string choose_open_file(const std::string& title, const std::vector<FileFilter>& filters) {
        const Open open(open_);
        return show_open_file_chooser(title, filters);
    }
    // `default_suffix` (without the dot) is added to a name typed without one.
    std::string choose_save_file(const std::string& title, const std::string& default_suffix,
                                 const std::vector<FileFilter>& filters) {
        const Open open(open_);
        return show_save_file_chooser(title, default_suffix, filters);
    }

    // Whether a box or chooser shown through this object is open now.
    bool is_open() const { return open_ > 0; }

protected:
    virtual void show_information(const std::string& title, const std::string& text) = 0;
    virtual void show_warning(const std::string& title, const std::string& text) = 0;
    virtual void show_error(const std::string& title, const std::string& text) = 0;
    virtual bool show_yes_no(const std::string& title, const std::string& text) = 0;
    virtual std::string show_folder_chooser(const std::string& title) = 0;
    virtual std::string show_open_file_chooser(const std::string& title, const std::vector<FileFilter>& filters) = 0;
    virtual std::string show_save_file_chooser(const std::string& title, const std::string& default_suffix,
                                               const std::vector<FileFilter>& filters) = 0;

private:
    // Counts one box or chooser as open while it lives.
    struct Open {
        int& count;
        explicit Open(int& c) : count(c) { ++count; }
        ~Open() { --count; }
        Open(const Open&) = delete;
        Open& operator=(const Open&) = delete;
    };

    int open_ = 0;
};

}  // namespace lumerith
