// Widths given in average characters of the widget's font, as the windows'
// layouts state them; the style adds its frame and padding.
#pragma once

class QComboBox;
class QLineEdit;
class QPushButton;

namespace lumerith {

void set_entry_chars(QLineEdit* entry, int chars);
void set_combo_chars(QComboBox* combo, int chars);
void set_button_chars(QPushButton* button, int chars);

}  // namespace lumerith
