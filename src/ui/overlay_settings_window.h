// The overlay settings window's widgets and layout: the watermark frame and
// the template frame inside "PDFオーバーレイ設定", and "閉じる" below them. The
// window only shows and edits texts; FileSearchApp fills it from its working
// copies and reads it back when it closes.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QCloseEvent;
class QComboBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace lumerith {

// The texts the window shows, one per binding.
struct OverlaySettingsTexts {
    std::string wm_text;
    std::string wm_font_family;
    std::string wm_fontsize;
    std::string wm_pos_x;
    std::string wm_pos_y;
    std::string overlay_template;
    std::string overlay_offset_x;
    std::string overlay_offset_y;

    bool operator==(const OverlaySettingsTexts&) const = default;
};

// The window's font sizes: 8 to 72.
inline constexpr int FIRST_FONT_SIZE = 8;
inline constexpr int LAST_FONT_SIZE = 72;

class OverlaySettingsWindow final : public QWidget {
    Q_OBJECT
public:
    // A window of its own belonging to `parent`, of fixed size, with the given
    // families in its font list.
    OverlaySettingsWindow(QWidget* parent, const std::vector<std::string>& families);

    // Shows the texts; a family or size not in its list is shown all the same.
    void show_texts(const OverlaySettingsTexts& texts);
    // What the controls show now.
    OverlaySettingsTexts texts() const;
    // Puts a path into the template entry.
    void set_template_text(const std::string& path);

    // Runs when the close box is used (the window stays until the handler
    // removes it).
    std::function<void()> on_close_box;

    QLineEdit* wm_text_entry = nullptr;
    QComboBox* wm_font_family_combo = nullptr;
    QComboBox* wm_fontsize_combo = nullptr;
    QLineEdit* wm_pos_x_entry = nullptr;
    QLineEdit* wm_pos_y_entry = nullptr;
    QLineEdit* overlay_template_entry = nullptr;
    QPushButton* browse_button = nullptr;
    QLineEdit* overlay_offset_x_entry = nullptr;
    QLineEdit* overlay_offset_y_entry = nullptr;
    QPushButton* close_button = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The parts of the window, each with its controls.
    QGroupBox* watermark_frame(QWidget* parent, const std::vector<std::string>& families);
    QGroupBox* template_frame(QWidget* parent);
    QFrame* bottom_bar();
};

// Every font family installed, each once, in ascending code point order.
std::vector<std::string> installed_font_families();

}  // namespace lumerith
