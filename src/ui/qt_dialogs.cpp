/*
 * Puts the program's questions and notices on screen through Qt's message boxes and file choosers,
 * converting UTF-8 std::string to QString on the way in and back on the way out. Every call is
 * modal and returns only once the user has answered. The choosers report a cancelled choice as an
 * empty string, so callers need no separate flag.
 */
#include "ui/qt_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace lumerith {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Qt reads the patterns from the parentheses: name "PDF" with patterns "*.pdf" becomes "PDF
// (*.pdf)".
QStringList name_filters(const std::vector<FileFilter>& filters) {
    QStringList out;
    for (const FileFilter& f : filters) out << q(f.name + " (" + f.patterns + ")");
    return out;
}

std::string chosen(const QFileDialog& dialog) {
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? std::string() : files.front().toStdString();
}

}  // namespace

void QtDialogs::information(const std::string& title, const std::string& text) {
    QMessageBox::information(parent_, q(title), q(text));
}

void QtDialogs::warning(const std::string& title, const std::string& text) {
    QMessageBox::warning(parent_, q(title), q(text));
}

void QtDialogs::error(const std::string& title, const std::string& text) {
    QMessageBox::critical(parent_, q(title), q(text));
}

bool QtDialogs::ask_yes_no(const std::string& title, const std::string& text) {
    // Only a click on Yes counts as consent; Escape or the close box yields No and so false.
    return QMessageBox::question(parent_, q(title), q(text), QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

std::string QtDialogs::choose_folder(const std::string& title) {
    return QFileDialog::getExistingDirectory(parent_, q(title)).toStdString();
}

std::string QtDialogs::choose_open_file(const std::string& title, const std::vector<FileFilter>& filters) {
    QFileDialog dialog(parent_, q(title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(name_filters(filters));
    if (dialog.exec() != QDialog::Accepted) return {};
    return chosen(dialog);
}

std::string QtDialogs::choose_save_file(const std::string& title, const std::string& default_suffix,
                                        const std::vector<FileFilter>& filters) {
    // An instance rather than the static helper: only it takes a default suffix.
    QFileDialog dialog(parent_, q(title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Completes a name typed without an extension: "list" with suffix "csv" comes back as
    // "list.csv".
    dialog.setDefaultSuffix(q(default_suffix));
    dialog.setNameFilters(name_filters(filters));
    if (dialog.exec() != QDialog::Accepted) return {};
    return chosen(dialog);
}

}  // namespace lumerith
