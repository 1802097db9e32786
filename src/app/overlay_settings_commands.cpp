// The overlay settings window: opening it from the working copies, taking
// its entries back when it closes, and choosing the template PDF.
#include <QPushButton>

#include <cmath>
#include <limits>

#include "app/file_search_app.h"
#include "storage/config.h"
#include "storage/stored_file.h"
#include "text/text.h"
#include "ui/dialogs.h"
#include "ui/overlay_settings_window.h"
#include "ui/overlay_texts.h"
#include "ui/texts.h"

namespace lumerith {

namespace {

// The working copies as the window shows them; reals in config.json's form (50.0).
OverlaySettingsTexts shown_texts(const OverlaySettings& s) {
    return {s.wm_text,
            s.wm_font_family,
            std::to_string(s.wm_fontsize),
            format_real(s.wm_pos_x_pct),
            format_real(s.wm_pos_y_pct),
            s.overlay_template_path,
            format_real(s.overlay_offset_x),
            format_real(s.overlay_offset_y)};
}

// A number entry: taken when it reads as a decimal number, else the value stays.
void take_real(const std::string& text, double& field) {
    if (const std::optional<double> v = read_decimal(text)) field = *v;
}

// The size: a decimal number truncated toward zero; one beyond the integers
// does not read as a size.
void take_size(const std::string& text, int& field) {
    const std::optional<double> v = read_decimal(text);
    if (!v) return;
    const double whole = std::trunc(*v);
    if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max()) return;
    field = static_cast<int>(whole);
}

}  // namespace

void FileSearchApp::open_overlay_settings() {
    if (overlay_window_) {
        overlay_window_->raise();
        overlay_window_->activateWindow();
        return;
    }
    auto* window = new OverlaySettingsWindow(root_, installed_font_families());
    overlay_window_ = window;
    window->show_texts(shown_texts(overlay_settings_));
    window->on_close_box = [this] { close_overlay_settings(); };
    connect(window->close_button, &QPushButton::clicked, this, &FileSearchApp::close_overlay_settings);
    connect(window->browse_button, &QPushButton::clicked, this, &FileSearchApp::browse_template_pdf);
    window->show();
}

void FileSearchApp::close_overlay_settings() {
    OverlaySettingsWindow* window = overlay_window_;
    if (!window) return;
    const OverlaySettingsTexts t = window->texts();
    OverlaySettings& s = overlay_settings_;
    s.wm_text = t.wm_text;  // exactly as typed
    if (std::string family = trim(t.wm_font_family); !family.empty()) s.wm_font_family = std::move(family);
    take_size(t.wm_fontsize, s.wm_fontsize);
    // No range here: the drawing limits the positions.
    take_real(t.wm_pos_x, s.wm_pos_x_pct);
    take_real(t.wm_pos_y, s.wm_pos_y_pct);
    s.overlay_template_path = trim(t.overlay_template);  // an emptied entry clears the template
    take_real(t.overlay_offset_x, s.overlay_offset_x);
    take_real(t.overlay_offset_y, s.overlay_offset_y);
    update_config([&](AppConfig& config) { set_overlay_keys(config, s); });

    overlay_window_ = nullptr;
    window->hide();
    window->deleteLater();
}

void FileSearchApp::browse_template_pdf() {
    const std::string chosen =
        dialogs_.choose_open_file(overlay_texts::TEMPLATE_CHOOSER_TITLE,
                                  {{overlay_texts::PDF_FILTER_NAME, "*.pdf"}, {texts::ALL_FILES_FILTER_NAME, "*.*"}});
    if (chosen.empty()) return;
    if (overlay_window_) overlay_window_->set_template_text(chosen);
    overlay_settings_.overlay_template_path = chosen;
    update_config([&](AppConfig& config) { config["overlay_template_path"] = chosen; });
}

}  // namespace lumerith
