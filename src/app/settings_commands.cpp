// The display settings window: opening it, choosing the image, and closing,
// which stores the text, its font and the image and refreshes the main window.
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <string>
#include <vector>

#include "app/file_search_app.h"
#include "storage/config.h"
#include "text/text.h"
#include "ui/dialogs.h"
#include "ui/qt_text.h"
#include "ui/settings_texts.h"
#include "ui/settings_window.h"
#include "ui/texts.h"

namespace lumerith {

namespace {

// The chooser's patterns are separated by spaces (ui/dialogs.h).
constexpr const char* IMAGE_PATTERNS = "*.png *.jpg *.jpeg *.bmp *.gif";
constexpr const char* ALL_FILES_PATTERN = "*.*";

}  // namespace

void FileSearchApp::open_settings() {
    if (settings_window_) {
        _focus_settings_window();
        return;
    }
    settings_widgets_ = build_settings_window(root_);
    SettingsWindow* window = settings_widgets_.window;
    settings_window_ = window;
    // Preview first, as the window is built: a stored image that cannot be
    // decoded reports itself now, each time the window opens.
    if (!display_settings_.image_path.empty()) _set_settings_image(display_settings_.image_path);
    settings_widgets_.text_input->setPlainText(q(display_settings_.display_text));
    settings_widgets_.font_family_combo->setCurrentText(q(display_settings_.display_font_family));
    settings_widgets_.font_size_combo->setCurrentText(QString::number(display_settings_.display_font_size));

    connect(settings_widgets_.select_image_button, &QPushButton::clicked, this, &FileSearchApp::select_image);
    connect(settings_widgets_.close_button, &QPushButton::clicked, this, &FileSearchApp::close_settings);
    connect(window, &SettingsWindow::close_requested, this, &FileSearchApp::close_settings);
    window->show();
    _focus_settings_window();
}

void FileSearchApp::_set_settings_image(const std::string& path) {
    _show_image(settings_widgets_.settings_image_label, settings_image_, path);
}

void FileSearchApp::select_image() {
    const std::string path = dialogs_.choose_open_file(
        settings_texts::IMAGE_CHOOSER_TITLE,
        {{settings_texts::IMAGE_FILTER_NAME, IMAGE_PATTERNS}, {texts::ALL_FILES_FILTER_NAME, ALL_FILES_PATTERN}});
    if (path.empty()) {
        _focus_settings_window();
        return;
    }
    // Stored before it is shown: a file that cannot be decoded is kept all
    // the same, and each image area reports it with its own box.
    display_settings_.image_path = path;
    update_config([&](AppConfig& config) { set_image_path_key(config, path); });
    _set_main_image(path);
    _set_settings_image(path);
    _focus_settings_window();
}

void FileSearchApp::close_settings() {
    if (!settings_window_) return;
    const SettingsWindowWidgets& sw = settings_widgets_;
    // Outer blank lines and spaces go; the line breaks between lines stay.
    display_settings_.display_text = trim(plain_text_of(sw.text_input).toStdString());
    // A blank family keeps the previous one.
    const std::string family = trim(sw.font_family_combo->currentText().toStdString());
    if (!family.empty()) display_settings_.display_font_family = family;
    // Only a whole number is a size; anything else keeps the previous one.
    if (const auto size = parse_whole_number(sw.font_size_combo->currentText().toStdString()))
        display_settings_.display_font_size = *size;
    update_config([&](AppConfig& config) { set_display_keys(config, display_settings_); });

    update_display_text_area();
    // Decodes the image again, or shows the placeholder when there is none.
    _set_main_image(display_settings_.image_path);

    // The window may be closing from inside its own close event: hide it now
    // and let the toolkit delete it once that event is over.
    QWidget* window = settings_window_;
    settings_window_ = nullptr;
    settings_widgets_ = {};
    settings_image_ = QImage();
    window->hide();
    window->deleteLater();
}

void FileSearchApp::_focus_settings_window() {
    QWidget* window = settings_window_;
    if (!window) return;
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
}

}  // namespace lumerith
