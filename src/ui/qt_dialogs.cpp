#include "ui/qt_dialogs.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>

#include <algorithm>

#include "ui/qt_text.h"

namespace lumerith {

namespace {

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

// The box itself never grows past this width (as the toolkit limits it);
// its icon and margins take the rest beside the text.
int widest_box(const QScreen* screen) {
    const int screen_width = screen ? screen->availableGeometry().width() : 1024;
    return screen_width <= 1024 ? screen_width : std::min(screen_width - 480, 1000);
}
constexpr int ROOM_BESIDE_TEXT = 150;

void show_box(QWidget* parent, QMessageBox::Icon icon, const std::string& title, const std::string& text) {
    make_message_box(parent, icon, title, text, QMessageBox::Ok)->exec();
}

}  // namespace

std::unique_ptr<QMessageBox> make_message_box(QWidget* parent, QMessageBox::Icon icon, const std::string& title,
                                              const std::string& text, QMessageBox::StandardButtons buttons) {
    auto box = std::make_unique<QMessageBox>(icon, q(title), q(text), buttons, parent);
    // The toolkit wraps any text wider than about half the screen; the label
    // is given the width of its widest line instead, up to what fits.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        const QFontMetrics metrics(label->font());
        int widest = 0;
        for (const QString& line : q(text).split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        const QScreen* screen = parent ? parent->screen() : box->screen();
        // A pixel or two more than the measure: rounding must not break the line.
        const int width = std::min(widest + 2 * label->margin() + 4, widest_box(screen) - ROOM_BESIDE_TEXT);
        label->setMinimumWidth(std::max(width, 0));
    }
    return box;
}

void QtDialogs::show_information(const std::string& title, const std::string& text) {
    show_box(parent_, QMessageBox::Information, title, text);
}

void QtDialogs::show_warning(const std::string& title, const std::string& text) {
    show_box(parent_, QMessageBox::Warning, title, text);
}

void QtDialogs::show_error(const std::string& title, const std::string& text) {
    show_box(parent_, QMessageBox::Critical, title, text);
}

bool QtDialogs::show_yes_no(const std::string& title, const std::string& text) {
    return make_message_box(parent_, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No)->exec() ==
           QMessageBox::Yes;
}

std::string QtDialogs::show_folder_chooser(const std::string& title) {
    return QFileDialog::getExistingDirectory(parent_, q(title)).toStdString();
}

std::string QtDialogs::show_open_file_chooser(const std::string& title, const std::vector<FileFilter>& filters) {
    QFileDialog dialog(parent_, q(title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(name_filters(filters));
    if (dialog.exec() != QDialog::Accepted) return {};
    return chosen(dialog);
}

std::string QtDialogs::show_save_file_chooser(const std::string& title, const std::string& default_suffix,
                                              const std::vector<FileFilter>& filters) {
    // An instance rather than the static helper: only it takes a default suffix.
    QFileDialog dialog(parent_, q(title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(q(default_suffix));
    dialog.setNameFilters(name_filters(filters));
    if (dialog.exec() != QDialog::Accepted) return {};
    return chosen(dialog);
}

}  // namespace lumerith
