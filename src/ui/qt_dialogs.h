// The real message boxes and choosers of the window toolkit.
#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/dialogs.h"

namespace lumerith {

class QtDialogs final : public Dialogs {
public:
    // Boxes are modal over `parent`; a parent that is gone by then is not needed.
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void set_parent(QWidget* parent) { parent_ = parent; }

    void information(const std::string& title, const std::string& text) override;
    void warning(const std::string& title, const std::string& text) override;
    void error(const std::string& title, const std::string& text) override;
    bool ask_yes_no(const std::string& title, const std::string& text) override;

    std::string choose_folder(const std::string& title) override;
    std::string choose_open_file(const std::string& title, const std::vector<FileFilter>& filters) override;
    std::string choose_save_file(const std::string& title, const std::string& default_suffix,
                                 const std::vector<FileFilter>& filters) override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace lumerith
