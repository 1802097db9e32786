/*
 * Builds the fixed-size window for the watermark and template settings and carries its eight texts
 * into and out of the controls. The constructor assembles the two frames and the bottom bar; their
 * builders set the public widget pointers, so the colouring step comes last. show_texts fills the
 * controls and texts() reads them back as plain strings, with no checking or conversion in
 * between. The two lists can show a value they do not contain, so a font that is not installed
 * survives that round trip. A close request is refused and handed on to on_close_box.
 */
#include "ui/overlay_settings_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/colours.h"
#include "ui/overlay_texts.h"
#include "ui/qt_text.h"
#include "ui/settings_window.h"
#include "ui/texts.h"
#include "ui/widgets.h"

namespace lumerith {

namespace {

// A read-only list can still show a value it does not hold: that value
// stands as the placeholder, drawn like a chosen entry.
void show_in_list(QComboBox* combo, const std::string& value) {
    // findText gives -1 when nothing matches, and index -1 is what makes the combo draw its
    // placeholder. In the size list "12" is found at index 4 and the placeholder is emptied; "100"
    // is not found, so nothing is chosen and "100" becomes the placeholder.
    const int at = combo->findText(q(value), Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(at);
    combo->setPlaceholderText(at < 0 ? q(value) : QString());
}

// Counterpart of show_in_list: with nothing chosen, the placeholder is the value. Once the user
// picks an entry, the index is 0 or more and the entry's text wins.
std::string shown_in_list(const QComboBox* combo) {
    return (combo->currentIndex() >= 0 ? combo->currentText() : combo->placeholderText()).toStdString();
}

// Grid cells: 5 pixels on every side (10 between two cells), 2 above and
// below the hint row at the bottom.
QGridLayout* frame_grid(QGroupBox* frame) {
    auto* g = new QGridLayout(frame);
    g->setContentsMargins(5, 5, 5, 2);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(10);
    // Columns keep their own widths; a wider frame leaves its room at the right.
    g->setColumnStretch(4, 1);
    return g;
}

// Besides placing a widget in its cell, an alignment stops the grid from stretching it to the
// cell's full width, so entries keep their own size.
constexpr Qt::Alignment FIELD_LABEL = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment CONTROL = Qt::AlignLeft | Qt::AlignVCenter;

// A value shown as placeholder looks like any chosen entry.
void draw_placeholder_as_chosen(QComboBox* combo) {
    // Copies the button text colour the combo has at this moment, so it must run after the
    // window's colours are applied. The disabled group keeps its own placeholder colour.
    QPalette p = combo->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, QPalette::PlaceholderText, p.color(group, QPalette::ButtonText));
    combo->setPalette(p);
}

}  // namespace

// Qt::Window makes this a separate top-level window although it has a parent; the parent still
// owns it and deletes it with itself.
OverlaySettingsWindow::OverlaySettingsWindow(QWidget* parent, const std::vector<std::string>& families)
    : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("overlaySettingsWindow"));
    setWindowTitle(q(overlay_texts::WINDOW_TITLE));
    mark_plain_frame(this);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The window's size follows from its content and cannot be changed.
    stack->setSizeConstraint(QLayout::SetFixedSize);

    // The window's own layout has no margins, so the bottom bar reaches the window's edges; this
    // holder gives the 10 pixel margin to the group box alone.
    QFrame* outer_holder = plain_frame(this, "overlayOuterMargin");
    auto* outer_margin = new QVBoxLayout(outer_holder);
    outer_margin->setContentsMargins(10, 10, 10, 10);
    QGroupBox* outer = labelled_frame(overlay_texts::CAPTION_OUTER, "overlayOuterFrame", outer_holder);
    outer_margin->addWidget(outer);
    auto* frames = new QVBoxLayout(outer);
    frames->setContentsMargins(5, 5, 5, 5);
    frames->setSpacing(10);
    frames->addWidget(watermark_frame(outer, families));
    frames->addWidget(template_frame(outer));
    stack->addWidget(outer_holder);
    stack->addWidget(bottom_bar());

    // Needs the finished widgets: the two combo pointers used below are null until watermark_frame
    // has run.
    apply_colours(this);
    draw_placeholder_as_chosen(wm_font_family_combo);
    draw_placeholder_as_chosen(wm_fontsize_combo);
}

QGroupBox* OverlaySettingsWindow::watermark_frame(QWidget* parent, const std::vector<std::string>& families) {
    QGroupBox* wm = labelled_frame(overlay_texts::CAPTION_WATERMARK, "watermarkFrame", parent);
    QGridLayout* g = frame_grid(wm);
    g->addWidget(label(overlay_texts::LABEL_TEXT, wm), 0, 0, FIELD_LABEL);
    wm_text_entry = entry("wmTextEntry", 30, wm);
    g->addWidget(wm_text_entry, 0, 1, 1, 3, CONTROL);
    g->addWidget(label(texts::LABEL_FONT, wm), 1, 0, FIELD_LABEL);
    wm_font_family_combo = read_only_list("wmFontFamilyCombo", 20, wm);
    for (const std::string& family : families) wm_font_family_combo->addItem(q(family));
    g->addWidget(wm_font_family_combo, 1, 1, CONTROL);
    g->addWidget(label(overlay_texts::LABEL_SIZE, wm), 2, 0, FIELD_LABEL);
    wm_fontsize_combo = read_only_list("wmFontSizeCombo", 6, wm);
    // Entries are plain decimal numbers, so an entry's index is its size minus FIRST_FONT_SIZE.
    // show_in_list compares them as text: "012" matches no entry and is shown as a placeholder.
    for (int size = FIRST_FONT_SIZE; size <= LAST_FONT_SIZE; ++size) wm_fontsize_combo->addItem(QString::number(size));
    g->addWidget(wm_fontsize_combo, 2, 1, CONTROL);
    g->addWidget(label(overlay_texts::LABEL_POS_X, wm), 3, 0, FIELD_LABEL);
    wm_pos_x_entry = entry("wmPosXEntry", 6, wm);
    g->addWidget(wm_pos_x_entry, 3, 1, CONTROL);
    g->addWidget(label(overlay_texts::LABEL_POS_Y, wm), 3, 2, FIELD_LABEL);
    wm_pos_y_entry = entry("wmPosYEntry", 6, wm);
    g->addWidget(wm_pos_y_entry, 3, 3, CONTROL);
    g->addWidget(label(overlay_texts::HINT_POSITION, wm), 4, 0, 1, 4, CONTROL);
    return wm;
}

QGroupBox* OverlaySettingsWindow::template_frame(QWidget* parent) {
    QGroupBox* tpl = labelled_frame(overlay_texts::CAPTION_TEMPLATE, "templateFrame", parent);
    QGridLayout* g = frame_grid(tpl);
    g->addWidget(label(overlay_texts::LABEL_TEMPLATE, tpl), 0, 0, FIELD_LABEL);
    overlay_template_entry = entry("overlayTemplateEntry", 40, tpl);
    g->addWidget(overlay_template_entry, 0, 1, CONTROL);
    // Shares column 2 with the vertical offset's label in the next row, so the wider of the two
    // sets that column's width.
    browse_button = button(texts::BUTTON_BROWSE, "browseTemplateButton", tpl);
    g->addWidget(browse_button, 0, 2, CONTROL);
    g->addWidget(label(overlay_texts::LABEL_OFFSET_X, tpl), 1, 0, FIELD_LABEL);
    overlay_offset_x_entry = entry("overlayOffsetXEntry", 8, tpl);
    g->addWidget(overlay_offset_x_entry, 1, 1, CONTROL);
    g->addWidget(label(overlay_texts::LABEL_OFFSET_Y, tpl), 1, 2, FIELD_LABEL);
    overlay_offset_y_entry = entry("overlayOffsetYEntry", 8, tpl);
    g->addWidget(overlay_offset_y_entry, 1, 3, CONTROL);
    g->addWidget(label(overlay_texts::HINT_OFFSET, tpl), 2, 0, 1, 4, CONTROL);
    return tpl;
}

// "閉じる" at the right end of a plain frame below.
QFrame* OverlaySettingsWindow::bottom_bar() {
    QFrame* bottom = plain_frame(this, "overlayBottomBar");
    auto* h = new QHBoxLayout(bottom);
    h->setContentsMargins(10, 5, 10, 5);
    // The stretch takes all spare width and so pushes the button to the right end; it has to be
    // added before the button.
    h->addStretch(1);
    close_button = button(texts::BUTTON_CLOSE, "closeOverlaySettingsButton", bottom);
    h->addWidget(close_button);
    return bottom;
}

void OverlaySettingsWindow::show_texts(const OverlaySettingsTexts& t) {
    wm_text_entry->setText(q(t.wm_text));
    show_in_list(wm_font_family_combo, t.wm_font_family);
    show_in_list(wm_fontsize_combo, t.wm_fontsize);
    wm_pos_x_entry->setText(q(t.wm_pos_x));
    wm_pos_y_entry->setText(q(t.wm_pos_y));
    overlay_template_entry->setText(q(t.overlay_template));
    overlay_offset_x_entry->setText(q(t.overlay_offset_x));
    overlay_offset_y_entry->setText(q(t.overlay_offset_y));
    // Long paths show their beginning.
    overlay_template_entry->setCursorPosition(0);
}

OverlaySettingsTexts OverlaySettingsWindow::texts() const {
    // The values are matched to the struct's fields by position. All eight are strings, so a
    // changed order here or in OverlaySettingsTexts would still compile and silently swap
    // settings.
    return {wm_text_entry->text().toStdString(),
            shown_in_list(wm_font_family_combo),
            shown_in_list(wm_fontsize_combo),
            wm_pos_x_entry->text().toStdString(),
            wm_pos_y_entry->text().toStdString(),
            overlay_template_entry->text().toStdString(),
            overlay_offset_x_entry->text().toStdString(),
            overlay_offset_y_entry->text().toStdString()};
}

void OverlaySettingsWindow::set_template_text(const std::string& path) {
    overlay_template_entry->setText(q(path));
    overlay_template_entry->setCursorPosition(0);
}

void OverlaySettingsWindow::closeEvent(QCloseEvent* event) {
    // Closing always goes through the handler, which stores the entries.
    event->ignore();
    // An empty std::function throws when called, hence the test. Without a handler the window
    // simply stays open, and close() alone never removes it, since the event is ignored in either
    // case.
    if (on_close_box) on_close_box();
}

std::vector<std::string> installed_font_families() {
    std::vector<std::string> out;
    // The font database needs a running QGuiApplication, so call this only after the application
    // object exists.
    for (const QString& family : code_point_sorted_unique(QFontDatabase::families()))
        out.push_back(family.toStdString());
    return out;
}

}  // namespace lumerith
