#include "ui/settings_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ui/colours.h"
#include "ui/qt_text.h"
#include "ui/settings_texts.h"
#include "ui/texts.h"
#include "ui/widgets.h"

namespace lumerith {

namespace {

// An editable list that takes typed text exactly as typed: no completion
// (which would turn "Sans" into "Sans Serif"), and Enter adds no entry.
QComboBox* editable_list(const char* name, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    return combo;
}

// 40 average characters by 4 lines of the field's font, plus the frame and
// the document's margin; lines past the fourth scroll. The field counts the
// last line as fitting only with one pixel to spare below the margin.
void set_text_field_size(QPlainTextEdit* edit, int chars, int lines) {
    const QFontMetrics fm(edit->font());
    const int margin = static_cast<int>(std::ceil(edit->document()->documentMargin()));
    const int frame = edit->frameWidth();
    edit->setFixedSize(fm.averageCharWidth() * chars + 2 * (margin + frame),
                       fm.lineSpacing() * lines + 2 * (margin + frame) + 1);
}

void build_image_frame(QGroupBox* frame, SettingsWindowWidgets& w) {
    auto* v = new QVBoxLayout(frame);
    // 5 pixels above and below the preview and the button: 10 between them.
    v->setContentsMargins(0, 5, 0, 5);
    v->setSpacing(10);
    auto* preview = new QLabel(q(texts::IMAGE_UNSET), frame);
    preview->setObjectName(QStringLiteral("settingsImageLabel"));
    preview->setAlignment(Qt::AlignCenter);
    v->addWidget(preview);
    QPushButton* select = button(settings_texts::BUTTON_SELECT_IMAGE, "selectImageButton", frame);
    v->addWidget(select, 0, Qt::AlignHCenter);
    w.settings_image_label = preview;
    w.select_image_button = select;
}

void build_text_frame(QGroupBox* frame, SettingsWindowWidgets& w) {
    auto* g = new QGridLayout(frame);
    // 5 pixels on every side of a cell: 5 at the frame's edges, 10 between cells.
    g->setContentsMargins(5, 5, 5, 5);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(10);

    g->addWidget(label(settings_texts::LABEL_TEXT, frame), 0, 0, Qt::AlignLeft | Qt::AlignTop);
    auto* text = new QPlainTextEdit(frame);
    text->setObjectName(QStringLiteral("textInput"));
    set_text_field_size(text, TEXT_INPUT_CHARS, TEXT_INPUT_LINES);
    // Tab moves to the next field as everywhere else in the window; a tab
    // character would only be stored and shown. Enter still breaks the line.
    text->setTabChangesFocus(true);
    g->addWidget(text, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);

    g->addWidget(label(texts::LABEL_FONT, frame), 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    QComboBox* family = editable_list("fontFamilyCombo", frame);
    family->addItems(code_point_sorted_unique(QFontDatabase::families()));
    set_combo_chars(family, FAMILY_COMBO_CHARS);
    g->addWidget(family, 1, 1, Qt::AlignLeft | Qt::AlignVCenter);

    g->addWidget(label(settings_texts::LABEL_SIZE, frame), 2, 0, Qt::AlignRight | Qt::AlignVCenter);
    QComboBox* size = editable_list("fontSizeCombo", frame);
    for (int s = SIZE_LIST_FIRST; s <= SIZE_LIST_LAST; ++s) size->addItem(QString::number(s));
    set_combo_chars(size, SIZE_COMBO_CHARS);
    g->addWidget(size, 2, 1, Qt::AlignLeft | Qt::AlignVCenter);

    w.text_input = text;
    w.font_family_combo = family;
    w.font_size_combo = size;
}

}  // namespace

SettingsWindow::SettingsWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(q(settings_texts::WINDOW_TITLE));
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    // The close box asks the owner, which saves and then destroys the window.
    // When the main window has already left the screen, the program is ending
    // (the toolkit closes every window on quitting): the window just goes,
    // saving nothing and not holding the quit up.
    const QWidget* owner = parentWidget();
    if (!owner || !owner->isVisible()) {
        event->accept();
        return;
    }
    event->ignore();
    emit close_requested();
}

SettingsWindowWidgets build_settings_window(QWidget* owner) {
    SettingsWindowWidgets w;
    auto* window = new SettingsWindow(owner);
    w.window = window;
    mark_plain_frame(window);

    auto* stack = new QVBoxLayout(window);
    // 10 pixels left and right of every part, 5 above and below each.
    stack->setContentsMargins(10, 5, 10, 5);
    stack->setSpacing(10);
    // Not resizable: the window keeps the size its content asks for.
    stack->setSizeConstraint(QLayout::SetFixedSize);

    QGroupBox* image = labelled_frame(settings_texts::CAPTION_IMAGE, "imageFrame", window);
    build_image_frame(image, w);
    QGroupBox* text = labelled_frame(settings_texts::CAPTION_TEXT, "textFrame", window);
    build_text_frame(text, w);

    QFrame* bar = plain_frame(window, "closeBar");
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    w.close_button = button(texts::BUTTON_CLOSE, "closeButton", bar);
    h->addWidget(w.close_button);

    stack->addWidget(image);
    stack->addWidget(text);
    stack->addWidget(bar);

    apply_colours(window);
    // The text field is white whatever the theme's base colour.
    QPalette white = w.text_input->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        white.setColor(group, QPalette::Base, Qt::white);
    w.text_input->setPalette(white);
    return w;
}

QStringList code_point_sorted_unique(const QStringList& names) {
    // UTF-8 bytes compare in code point order.
    std::vector<std::string> utf8;
    utf8.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& n : names) utf8.push_back(n.toStdString());
    std::sort(utf8.begin(), utf8.end());
    utf8.erase(std::unique(utf8.begin(), utf8.end()), utf8.end());
    QStringList out;
    out.reserve(static_cast<qsizetype>(utf8.size()));
    for (const std::string& s : utf8) out << q(s);
    return out;
}

QString plain_text_of(const QPlainTextEdit* edit) {
    QString out;
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next()) {
        if (b != edit->document()->begin()) out += u'\n';
        out += b.text();
    }
    return out;
}

}  // namespace lumerith
