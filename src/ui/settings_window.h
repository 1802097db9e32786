// The display settings window's widgets and layout: the image frame, the text
// frame and the bar with "閉じる". The builder only creates, names, fills and
// places the widgets; FileSearchApp connects them to its commands.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace lumerith {

inline constexpr int TEXT_INPUT_CHARS = 40;
inline constexpr int TEXT_INPUT_LINES = 4;
inline constexpr int FAMILY_COMBO_CHARS = 20;
inline constexpr int SIZE_COMBO_CHARS = 5;
inline constexpr int SIZE_LIST_FIRST = 8;
inline constexpr int SIZE_LIST_LAST = 32;

// A top-level window whose close box asks instead of closing: the owner
// decides (it saves, then destroys the window).
class SettingsWindow final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget* owner);

signals:
    void close_requested();

protected:
    void closeEvent(QCloseEvent* event) override;
};

// The controls under their established names. Guarded pointers: the window
// goes with the main window, which may happen while they are still held.
struct SettingsWindowWidgets {
    QPointer<SettingsWindow> window;
    QPointer<QLabel> settings_image_label;
    QPointer<QPushButton> select_image_button;
    QPointer<QPlainTextEdit> text_input;
    QPointer<QComboBox> font_family_combo;
    QPointer<QComboBox> font_size_combo;
    QPointer<QPushButton> close_button;
};

// Builds the window, owned by `owner`, not yet shown: the preview shows
// "画像未設定", the text field is empty, the family list holds the installed
// families and the size list 8 to 32. Its size is fixed to what the content
// needs, and follows the content when the preview changes.
SettingsWindowWidgets build_settings_window(QWidget* owner);

// Each name once, in ascending code point order (QString's own order compares
// UTF-16 units, which puts characters beyond U+FFFF before U+E000 to U+FFFF).
QStringList code_point_sorted_unique(const QStringList& names);

// The field's whole content, blocks joined by '\n' and every other character
// as typed (QPlainTextEdit::toPlainText would turn no-break spaces into plain
// spaces).
QString plain_text_of(const QPlainTextEdit* edit);

}  // namespace lumerith
