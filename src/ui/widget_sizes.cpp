/*
 * Turns a character count into a fixed widget width: the count times the font's average character
 * width is the content size, and the widget's style enlarges it to the outer size. Only the width
 * is fixed; the height stays with the layout.
 */
#include "ui/widget_sizes.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>

namespace lumerith {

namespace {
int average_chars(const QWidget* w, int chars) { return w->fontMetrics().averageCharWidth() * chars; }
}  // namespace

void set_entry_chars(QLineEdit* entry, int chars) {
    QStyleOptionFrame opt;
    opt.initFrom(entry);
    // initFrom() does not fill in the frame width, so it is asked from the style before the size
    // is computed.
    opt.lineWidth = entry->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, entry);
    const QSize content(average_chars(entry, chars) + 4, entry->fontMetrics().height());
    entry->setFixedWidth(entry->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, content, entry).width());
}

void set_combo_chars(QComboBox* combo, int chars) {
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    // Set from the combo itself, since a style may size editable and fixed lists differently.
    opt.editable = combo->isEditable();
    const QSize content(average_chars(combo, chars), combo->fontMetrics().height());
    combo->setFixedWidth(combo->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, content, combo).width());
}

void set_button_chars(QPushButton* button, int chars) {
    QStyleOptionButton opt;
    opt.initFrom(button);
    const QSize content(average_chars(button, chars), button->fontMetrics().height());
    button->setFixedWidth(button->style()->sizeFromContents(QStyle::CT_PushButton, &opt, content, button).width());
}

}  // namespace lumerith
