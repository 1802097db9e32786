#include "ui/colours.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTableView>
#include <QWidget>

namespace lumerith {

namespace {

constexpr const char* PLAIN_FRAME_PROPERTY = "lumerithPlainFrame";

// A palette whose every brush counts as set, so that nothing is inherited
// from the parent widget.
QPalette explicit_palette(const QPalette& base) {
    QPalette p;
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        const auto group = static_cast<QPalette::ColorGroup>(g);
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto role = static_cast<QPalette::ColorRole>(r);
            // NoRole lies inside the counted range but stands for no colour.
            if (role == QPalette::NoRole) continue;
            // Setting a brush marks it as the widget's own even when the value is unchanged; a
            // palette merely copied would leave unset roles to be filled from the parent.
            p.setBrush(group, role, base.brush(group, role));
        }
    }
    return p;
}

void set_background(QWidget* w, const QColor& bg) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, bg);
    w->setPalette(p);
    // A child widget does not paint its Window colour by itself, so without this the new
    // background would not show.
    w->setAutoFillBackground(true);
}

void set_text_colour(QWidget* w, QPalette::ColorRole role, const QColor& fg) {
    QPalette p = w->palette();
    p.setColor(role, fg);
    w->setPalette(p);
}

// A button's text colour while it can be pressed. Disabled, it keeps the
// theme's greyed text and a paler frame, so that "中止" when idle and
// "検索開始" during a search are seen to do nothing.
void set_button_colours(QPushButton* button, const QPalette& theme, const QColor& fg) {
    QPalette p = button->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) p.setColor(group, QPalette::ButtonText, fg);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, theme.color(QPalette::Disabled, QPalette::ButtonText));
    button->setPalette(p);
}

}  // namespace

void select_default_theme() noexcept {
    try {
        // create returns null for a style it does not know. QApplication takes ownership of the
        // one it gets.
        if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(style);
    } catch (...) {
        // The platform's own style stays; nothing the user needs to know.
    }
}

void mark_plain_frame(QWidget* frame) { frame->setProperty(PLAIN_FRAME_PROPERTY, true); }

void apply_colours(QWidget* top) {
    const QColor main(BG_MAIN), frame(BG_FRAME), accent(BG_ACCENT), text(FG_TEXT);
    const QPalette theme = explicit_palette(QApplication::palette());

    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    // Themed kinds first, so that the coloured kinds below are not overwritten
    // when a widget happens to be both (a scroll area's bars, say).
    for (QWidget* w : widgets) {
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QRadioButton*>(w) ||
            qobject_cast<QCheckBox*>(w) || qobject_cast<QScrollBar*>(w)) {
            w->setPalette(theme);
        }
    }
    for (QWidget* w : widgets) {
        if (w->property(PLAIN_FRAME_PROPERTY).toBool() || w == top) {
            set_background(w, main);
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            set_background(box, frame);
            set_text_colour(box, QPalette::WindowText, text);
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            set_background(label, frame);
            set_text_colour(label, QPalette::WindowText, text);
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            set_button_colours(button, theme, text);
        } else if (auto* header = qobject_cast<QHeaderView*>(w)) {
            QPalette p = header->palette();
            p.setColor(QPalette::Button, accent);
            p.setColor(QPalette::Window, accent);
            p.setColor(QPalette::ButtonText, text);
            header->setPalette(p);
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            // Rows and the empty area below them are white.
            QPalette p = view->palette();
            p.setColor(QPalette::Base, Qt::white);
            p.setColor(QPalette::AlternateBase, Qt::white);
            p.setColor(QPalette::Text, text);
            view->setPalette(p);
        }
    }
}

}  // namespace lumerith
