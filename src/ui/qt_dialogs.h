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

private:
    void show_information(const std::string& title, const std::string& text) override;
    void show_warning(const std::string& title, const std::string& text) override;
    void show_error(const std::string& title, const std::string& text) override;
    bool show_yes_no(const std::string& title, const std::string& text) override;
    std::string show_folder_chooser(const std::string& title) override;
    std::string show_open_file_chooser(const std::string& title, const std::vector<FileFilter>& filters) override;
    std::string show_save_file_chooser(const std::string& title, const std::string& default_suffix,
                                       const std::vector<FileFilter>& filters) override;

    QPointer<QWidget> parent_;
};

}  // namespace lumerith
