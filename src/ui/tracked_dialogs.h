// The window's boxes and choosers, counted while they are open, so that a box
// the window would show on its own (the end of a search) can wait until the
// user has closed the one in front of it instead of stacking on it.
#pragma once

#include "ui/dialogs.h"

namespace lumerith {

class TrackedDialogs final : public Dialogs {
public:
    explicit TrackedDialogs(Dialogs& inner) : inner_(inner) {}

    // Whether a box or chooser shown through this object is open now.
    bool is_open() const { return open_ > 0; }

    void information(const std::string& title, const std::string& text) override;
    void warning(const std::string& title, const std::string& text) override;
    void error(const std::string& title, const std::string& text) override;
    bool ask_yes_no(const std::string& title, const std::string& text) override;
    std::string choose_folder(const std::string& title) override;
    std::string choose_open_file(const std::string& title, const std::vector<FileFilter>& filters) override;
    std::string choose_save_file(const std::string& title, const std::string& default_suffix,
                                 const std::vector<FileFilter>& filters) override;

private:
    template <class F>
    auto counted(F&& show);

    Dialogs& inner_;
    int open_ = 0;
};

}  // namespace lumerith
