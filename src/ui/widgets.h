// Small builders that every window shares: widths given in average
// characters, buttons, labels and the two kinds of frame.
#pragma once

class QComboBox;
class QFontMetrics;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace lumerith {

// Widths of entries, drop-down lists and buttons are given in average
// characters of the widget's font; the style adds its frame and padding. An
// average character is the mean width of the Latin letters and digits, or the
// font's declared average when that is narrower.
int average_char_width(const QFontMetrics& metrics);
int average_chars(const QWidget* w, int chars);
void set_entry_chars(QLineEdit* entry, int chars);
void set_combo_chars(QComboBox* combo, int chars);
void set_button_chars(QPushButton* button, int chars);

// A button that Enter in another field never presses (no auto-default).
QPushButton* button(const char* text, const char* name, QWidget* parent);
QLabel* label(const char* text, QWidget* parent);
// An entry `chars` average characters wide, and a drop-down list of fixed
// entries as wide, each with its object name.
QLineEdit* entry(const char* name, int chars, QWidget* parent);
QComboBox* read_only_list(const char* name, int chars, QWidget* parent);
// An unlabelled frame (background BG_MAIN) and a captioned one (BG_FRAME).
QFrame* plain_frame(QWidget* parent, const char* name);
QGroupBox* labelled_frame(const char* caption, const char* name, QWidget* parent);

}  // namespace lumerith
