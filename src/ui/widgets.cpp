#include "ui/widgets.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

#include "ui/colours.h"
#include "ui/qt_text.h"

namespace lumerith {

int average_char_width(const QFontMetrics& metrics) {
    // A font's declared average counts every glyph it has: in a Japanese font
    // that is mostly full-width ideographs, which made a "60-character" entry
    // twice as wide as under a Latin font and the window wider than a laptop
    // screen. Letters and digits measure what the width is meant for.
    static const QString SAMPLE = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    // Adding half the sample's length rounds to the nearest pixel: 270 pixels over 36 characters
    // is 7.5 and gives 8, where plain division would give 7.
    const int sampled = (metrics.horizontalAdvance(SAMPLE) + SAMPLE.size() / 2) / SAMPLE.size();
    const int declared = metrics.averageCharWidth();
    // A declared average of 14 against a sampled 8 yields 8, so 60 characters take 480 pixels
    // instead of 840. A declared value of 0 or less is ignored, and the result is never below 1,
    // so a positive count cannot collapse to zero width.
    return std::max(1, declared > 0 ? std::min(declared, sampled) : sampled);
}

int average_chars(const QWidget* w, int chars) { return average_char_width(w->fontMetrics()) * chars; }

// The font and style are read at the time of the call, so a later change of either does not resize
// the entry until this is called again.
void set_entry_chars(QLineEdit* entry, int chars) {
    QStyleOptionFrame opt;
    opt.initFrom(entry);
    opt.lineWidth = entry->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, entry);
    const QSize content(average_chars(entry, chars) + 4, entry->fontMetrics().height());
    entry->setFixedWidth(entry->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, content, entry).width());
}

void set_combo_chars(QComboBox* combo, int chars) {
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    // The style needs to know whether the list has an edit field, so call this after
    // setEditable().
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

QPushButton* button(const char* text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(q(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    // Inside a QDialog a push button is auto-default unless told otherwise, and Enter could then
    // trigger it.
    b->setAutoDefault(false);
    return b;
}

QLabel* label(const char* text, QWidget* parent) { return new QLabel(q(text), parent); }

QLineEdit* entry(const char* name, int chars, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    set_entry_chars(e, chars);
    return e;
}

QComboBox* read_only_list(const char* name, int chars, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(false);
    set_combo_chars(c, chars);
    return c;
}

QFrame* plain_frame(QWidget* parent, const char* name) {
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(QFrame::NoFrame);
    mark_plain_frame(f);
    return f;
}

// The caption is the group box's own title, so the style draws it and reserves its space.
QGroupBox* labelled_frame(const char* caption, const char* name, QWidget* parent) {
    auto* box = new QGroupBox(q(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

}  // namespace lumerith
