// The real message boxes and choosers of the window toolkit.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "ui/dialogs.h"

namespace lumerith {

// A message box as the boxes below show it: wide enough, where the screen
// allows, that no line of `text` is broken (Japanese has no spaces, so a
// narrower box breaks a line inside a word).
std::unique_ptr<QMessageBox> make_message_box(QWidget* parent, QMessageBox::Icon icon, const std::string& title,
                                              const std::string& text, QMessageBox::StandardButtons buttons);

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
