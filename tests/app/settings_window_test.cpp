// The display settings window: building it, the second press, the image
// choice, and what closing stores and shows.
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QWindow>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/settings_window.h"
#include "ui/texts.h"
#include "window_fixture.h"

namespace lumerith::testing {
namespace {

using nlohmann::json;

const std::string IMAGE_FAILED_PREFIX = "画像の読み込みに失敗しました。\n";

class SettingsWindowTest : public WindowTest {
protected:
    // The program with its main window on screen, as the user has it.
    void start_shown() {
        start();
        root->show();
        pump_events();
    }
    const SettingsWindowWidgets& open() {
        view().w.settings_button->click();
        pump_events();
        return view().settings_widgets;
    }
    void activate(QWidget* window) {
        window->activateWindow();
        pump_events();
    }
    QWidget* active() {
        pump_events();
        return QApplication::activeWindow();
    }
    void type(const std::string& text) {
        view().settings_widgets.text_input->setPlainText(QString::fromStdString(text));
    }
    void type_font(const std::string& family, const std::string& size) {
        view().settings_widgets.font_family_combo->setCurrentText(QString::fromStdString(family));
        view().settings_widgets.font_size_combo->setCurrentText(QString::fromStdString(size));
    }
    json stored() const { return json::parse(config_json()); }
    std::string shown_text() const { return view().w.text_display_label->text().toStdString(); }
};

std::vector<std::string> items(const QComboBox* combo) {
    std::vector<std::string> out;
    for (int i = 0; i < combo->count(); ++i) out.push_back(combo->itemText(i).toStdString());
    return out;
}

TEST_F(SettingsWindowTest, WindowIsBuiltFromTheWorkingCopies) {
    const std::string image = write_png(files, "wide.png", 360, 120);
    write_config(data, {{"display_text", "社内資料\n二行目"},
                        {"display_font_family", "Noto Sans CJK JP"},
                        {"display_font_size", 14},
                        {"image_path", image}});
    start_shown();
    const SettingsWindowWidgets& sw = open();
    ASSERT_TRUE(view().settings_window);
    QWidget* window = view().settings_window;
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->parentWidget(), root.get());
    EXPECT_EQ(window->windowTitle().toStdString(), "画像・テキスト設定");
    EXPECT_EQ(window->minimumSize(), window->maximumSize());  // not resizable
    EXPECT_EQ(window->palette().color(QPalette::Window).name().toStdString(), "#e8f5e9");
    EXPECT_EQ(active(), window);

    auto* image_frame = window->findChild<QGroupBox*>("imageFrame");
    auto* text_frame = window->findChild<QGroupBox*>("textFrame");
    auto* close_bar = window->findChild<QWidget*>("closeBar");
    ASSERT_TRUE(image_frame && text_frame && close_bar);
    EXPECT_EQ(image_frame->title().toStdString(), "画像設定");
    EXPECT_EQ(text_frame->title().toStdString(), "テキスト設定");
    EXPECT_EQ(image_frame->palette().color(QPalette::Window).name().toStdString(), "#f1f8e9");
    EXPECT_EQ(sw.select_image_button->text().toStdString(), "画像選択");
    EXPECT_EQ(sw.close_button->text().toStdString(), "閉じる");

    // Top to bottom, stretched across with 10 pixels left and right; "閉じる"
    // at the right end of its bar.
    for (QWidget* part : {static_cast<QWidget*>(image_frame), static_cast<QWidget*>(text_frame), close_bar}) {
        EXPECT_EQ(part->x(), 10) << part->objectName().toStdString();
        EXPECT_EQ(part->width(), window->width() - 20) << part->objectName().toStdString();
    }
    EXPECT_GE(text_frame->y(), image_frame->geometry().bottom() + 10);
    EXPECT_GE(close_bar->y(), text_frame->geometry().bottom() + 10);
    EXPECT_EQ(sw.close_button->mapTo(window, QPoint(sw.close_button->width(), 0)).x(), window->width() - 10);

    // The preview: the stored image scaled to fit 180 x 180, centred.
    EXPECT_EQ(view().settings_image.size(), QSize(180, 60));
    EXPECT_EQ(sw.settings_image_label->pixmap().size(), QSize(180, 60));
    EXPECT_EQ(sw.settings_image_label->alignment(), Qt::AlignCenter);

    // The text field: the stored text, white, 40 characters by 4 lines.
    QPlainTextEdit* text = sw.text_input;
    EXPECT_EQ(text->toPlainText().toStdString(), "社内資料\n二行目");
    EXPECT_EQ(text->palette().color(QPalette::Base).name().toStdString(), "#ffffff");
    const int avg = QFontMetrics(text->font()).averageCharWidth();
    EXPECT_GE(text->viewport()->width(), 40 * avg);
    EXPECT_LT(text->width(), 44 * avg);
    text->setPlainText("1\n2\n3\n4");
    pump_events();
    EXPECT_EQ(text->verticalScrollBar()->maximum(), 0);
    text->setPlainText("1\n2\n3\n4\n5");
    pump_events();
    EXPECT_GT(text->verticalScrollBar()->maximum(), 0);

    // The family list: every installed family once, in code point order.
    QComboBox* family = sw.font_family_combo;
    EXPECT_TRUE(family->isEditable());
    EXPECT_EQ(family->currentText().toStdString(), "Noto Sans CJK JP");
    const std::vector<std::string> families = items(family);
    for (std::size_t i = 1; i < families.size(); ++i) EXPECT_LT(families[i - 1], families[i]);
    std::set<std::string> installed;
    for (const QString& f : QFontDatabase::families()) installed.insert(f.toStdString());
    EXPECT_EQ(std::set<std::string>(families.begin(), families.end()), installed);

    // The size list: 8 to 32.
    QComboBox* size = sw.font_size_combo;
    EXPECT_TRUE(size->isEditable());
    EXPECT_EQ(size->currentText().toStdString(), "14");
    std::vector<std::string> sizes;
    for (int s = 8; s <= 32; ++s) sizes.push_back(std::to_string(s));
    EXPECT_EQ(items(size), sizes);
    EXPECT_LT(size->width(), family->width());

    EXPECT_TRUE(dialogs.calls.empty());
}

// QString orders UTF-16 units, which puts characters beyond U+FFFF before
// U+FF21; the family list is in code point order.
TEST(SettingsWindowFamilies, SortedByCodePointEachOnce) {
    const QStringList names{QString::fromUtf8("Ａ書体"), QString::fromUtf8("\U00020B9F書体"), "b", "B", "b",
                            QString::fromUtf8("é")};
    const QStringList want{"B", "b", QString::fromUtf8("é"), QString::fromUtf8("Ａ書体"),
                           QString::fromUtf8("\U00020B9F書体")};
    EXPECT_EQ(code_point_sorted_unique(names), want);
}

TEST_F(SettingsWindowTest, SecondPressRaisesTheSameWindow) {
    start_shown();
    open();
    QWidget* first = view().settings_window;
    type("書きかけ");
    activate(root.get());
    ASSERT_EQ(active(), root.get());
    view().w.settings_button->click();
    EXPECT_EQ(view().settings_window, first);
    EXPECT_EQ(root->findChildren<SettingsWindow*>().size(), 1);
    EXPECT_EQ(active(), first);
    // Not built afresh: what was typed is still there.
    EXPECT_EQ(view().settings_widgets.text_input->toPlainText().toStdString(), "書きかけ");
}

// Tab and Shift+Tab move between the fields as everywhere else in the
// window; only Enter adds to the text (a line break), and what is stored
// holds no tab.
TEST_F(SettingsWindowTest, TabMovesToTheNextFieldAndEnterBreaksTheLine) {
    start_shown();
    const SettingsWindowWidgets& sw = open();
    activate(sw.window);
    QPlainTextEdit* text = sw.text_input;
    text->setFocus(Qt::TabFocusReason);
    type("総務部");
    text->moveCursor(QTextCursor::End);
    auto press = [&](QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& typed) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers, typed);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, typed);
        QCoreApplication::sendEvent(target, &down);
        QCoreApplication::sendEvent(target, &up);
        pump_events();
    };
    // Which field has the focus: an editable list's own line edit counts as the list.
    auto focused_field = [&]() -> QWidget* {
        QWidget* f = sw.window->focusWidget();
        if (f && f->parentWidget() == sw.font_family_combo) return sw.font_family_combo;
        if (f && f->parentWidget() == sw.font_size_combo) return sw.font_size_combo;
        return f;
    };
    ASSERT_EQ(focused_field(), text);

    press(text, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    text->insertPlainText(QString::fromUtf8("文書管理"));
    press(text, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    EXPECT_EQ(focused_field(), sw.font_family_combo);
    EXPECT_EQ(plain_text_of(text).toStdString(), "総務部\n文書管理");

    press(sw.window->focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier, QString());
    EXPECT_EQ(focused_field(), text);
    // Shift+Tab with the text field focused leaves it backwards, typing nothing.
    press(text, Qt::Key_Backtab, Qt::ShiftModifier, QString());
    EXPECT_NE(focused_field(), text);
    EXPECT_EQ(plain_text_of(text).toStdString(), "総務部\n文書管理");

    sw.close_button->click();
    pump_events();
    EXPECT_EQ(stored()["display_text"], "総務部\n文書管理");
}

TEST_F(SettingsWindowTest, ClosingStoresTheTextTrimmedWithItsInnerLineBreaks) {
    struct Case {
        const char* typed;
        const char* stored;
    };
    const Case cases[] = {
        // Two lines with blank lines and spaces around them.
        {"\n \n  一行目\n二行目 \u3000\n\n", "一行目\n二行目"},
        {"", ""},
        {" \t\u3000\n\u00A0\u2028", ""},
        // Inner no-break spaces and blank lines are the user's: kept as typed.
        {"\u00A0社外\u00A0秘\n\n以上\u2029", "社外\u00A0秘\n\n以上"},
    };
    write_config(data, {{"display_text", "前の文"}});
    start_shown();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        open();
        type(c.typed);
        view().settings_widgets.close_button->click();
        EXPECT_FALSE(view().settings_window);
        EXPECT_EQ(stored()["display_text"], c.stored);
        EXPECT_EQ(app->display_settings().display_text, c.stored);
        EXPECT_EQ(shown_text(), *c.stored ? c.stored : texts::TEXT_UNSET);
        // The next opening starts from what was stored.
        open();
        EXPECT_EQ(plain_text_of(view().settings_widgets.text_input).toStdString(), c.stored);
        app->close_settings();
    }
    EXPECT_EQ(view().w.text_display_label->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(SettingsWindowTest, ClosingTakesANonBlankFamilyAndAWholeNumberSize) {
    struct Case {
        const char* family;
        const char* size;
        const char* want_family;
        int want_size;
    };
    const char* PREVIOUS = "Noto Sans CJK JP";
    const Case cases[] = {
        {"Noto Sans CJK JP", "14", PREVIOUS, 14},
        {"Noto Sans CJK JP", "14.5", PREVIOUS, 12},
        {"Noto Sans CJK JP", "", PREVIOUS, 12},
        {"Noto Sans CJK JP", "-12", PREVIOUS, -12},
        {"Noto Sans CJK JP", " +16 ", PREVIOUS, 16},
        {"Noto Sans CJK JP", "16pt", PREVIOUS, 12},
        {"Noto Sans CJK JP", "１４", PREVIOUS, 12},
        {"Noto Sans CJK JP", "99999999999", PREVIOUS, 12},
        {"", "12", PREVIOUS, 12},
        {" \u3000\t", "12", PREVIOUS, 12},
        {"  Meiryo UI  ", "20", "Meiryo UI", 20},
    };
    start_shown();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " / " + c.size);
        stand_in().display_settings().display_font_family = PREVIOUS;
        stand_in().display_settings().display_font_size = 12;
        open();
        type("見本");
        type_font(c.family, c.size);
        view().settings_widgets.close_button->click();
        const json s = stored();
        EXPECT_EQ(s["display_font_family"], c.want_family);
        EXPECT_EQ(s["display_font_size"], c.want_size);
        EXPECT_EQ(app->display_settings().display_font_family, c.want_family);
        EXPECT_EQ(app->display_settings().display_font_size, c.want_size);
        // The main window asks for the family even when it is not installed.
        const QFont font = view().w.text_display_label->font();
        EXPECT_EQ(font.family().toStdString(), c.want_family);
        if (c.want_size > 0) {
            EXPECT_EQ(font.pointSize(), c.want_size);
        }
    }
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(SettingsWindowTest, ClosingWithoutChangeWritesTheFourKeysInOrder) {
    // A display text with outer spaces, put into the file by hand, and a size
    // stored as text: both come back in their written forms. Keys present keep
    // their place; the others follow in the order text, font, image.
    const std::string hand_edited =
        "{\"zz\": [1], \"display_text\": \"  社外\u00A0秘 \\n\", \"display_font_size\": \" 16 \"}";
    const std::string want =
        "{\n  \"zz\": [\n    1\n  ],\n  \"display_text\": \"社外\u00A0秘\",\n  \"display_font_size\": 16,\n"
        "  \"display_font_family\": \"Meiryo\",\n  \"image_path\": \"\"\n}";
    for (const bool close_box : {false, true}) {
        SCOPED_TRACE(close_box ? "close box" : "閉じる");
        data.create("Corvanta/FileSearchTool/config.json", hand_edited);
        start_shown();
        open();
        QWidget* window = view().settings_window;
        if (close_box) {
            window->windowHandle()->close();  // as the window system does it
        } else {
            view().settings_widgets.close_button->click();
        }
        EXPECT_EQ(config_json(), want);
        EXPECT_FALSE(view().settings_window);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(shown_text(), "社外\u00A0秘");
        EXPECT_EQ(view().w.main_image_label->text().toStdString(), texts::IMAGE_UNSET);
        app.reset();
        root.reset();
    }
}

// A settings file that cannot be written (a folder stands in its place): the
// window closes all the same and the main window shows the new values.
TEST_F(SettingsWindowTest, FailedWriteStillClosesAndShowsTheNewValues) {
    data.mkdir("Corvanta/FileSearchTool/config.json");
    start_shown();
    open();
    type("新しい文");
    type_font("Noto Sans CJK JP", "18");
    view().settings_widgets.close_button->click();
    EXPECT_FALSE(view().settings_window);
    EXPECT_EQ(shown_text(), "新しい文");
    EXPECT_EQ(view().w.text_display_label->font().pointSize(), 18);
    EXPECT_TRUE(std::filesystem::is_directory(data.path() / "Corvanta/FileSearchTool/config.json"));
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(SettingsWindowTest, ChosenImageIsStoredAndShownBeforeTheWindowCloses) {
    data.create("Corvanta/FileSearchTool/config.json", R"({"keep": 1, "display_text": "旧"})");
    start_shown();
    open();
    type("新しい文");
    const std::string image = write_png(files, "logo.png", 360, 120);
    dialogs.paths.push_back(image);
    activate(root.get());
    view().settings_widgets.select_image_button->click();

    ASSERT_EQ(dialogs.calls.size(), 1u);
    const DialogCall& chooser = dialogs.calls[0];
    EXPECT_EQ(chooser.kind, "open");
    EXPECT_EQ(chooser.title, "画像ファイルを選択");
    ASSERT_EQ(chooser.filters.size(), 2u);
    EXPECT_EQ(chooser.filters[0].name, "画像ファイル");
    EXPECT_EQ(chooser.filters[0].patterns, "*.png *.jpg *.jpeg *.bmp *.gif");
    EXPECT_EQ(chooser.filters[1].name, "すべてのファイル");
    EXPECT_EQ(chooser.filters[1].patterns, "*.*");

    // Only image_path is written; the text waits for the window to close.
    EXPECT_EQ(config_json(),
              "{\n  \"keep\": 1,\n  \"display_text\": \"旧\",\n  \"image_path\": " + json(image).dump() + "\n}");
    EXPECT_EQ(app->display_settings().image_path, image);
    EXPECT_EQ(view().main_image.size(), QSize(180, 60));
    EXPECT_EQ(view().w.main_image_label->pixmap().size(), QSize(180, 60));
    EXPECT_EQ(view().settings_image.size(), QSize(180, 60));
    EXPECT_EQ(view().settings_widgets.settings_image_label->pixmap().size(), QSize(180, 60));
    EXPECT_EQ(shown_text(), "旧");
    ASSERT_TRUE(view().settings_window);
    EXPECT_EQ(active(), view().settings_window);
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(SettingsWindowTest, TextFileChosenAsImageIsStoredWithTwoErrorBoxesAndChangesNoArea) {
    const std::string good = write_png(files, "good.png", 100, 50);
    write_config(data, {{"image_path", good}});
    start_shown();
    open();
    const std::string notes = files.create("notes.txt", "not an image\n");
    dialogs.paths.push_back(notes);
    std::vector<std::string> stored_while_shown;
    dialogs.on_box = [&](const DialogCall&) { stored_while_shown.push_back(stored()["image_path"]); };
    view().settings_widgets.select_image_button->click();

    const std::vector<DialogCall> boxes = dialogs.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (const DialogCall& box : boxes) {
        EXPECT_EQ(box.kind, "error");
        EXPECT_EQ(box.title, "エラー");
        EXPECT_EQ(box.text.rfind(IMAGE_FAILED_PREFIX, 0), 0u) << box.text;
        EXPECT_GT(box.text.size(), IMAGE_FAILED_PREFIX.size());
    }
    EXPECT_EQ(stored_while_shown, (std::vector<std::string>{notes, notes}));
    EXPECT_EQ(app->display_settings().image_path, notes);
    EXPECT_EQ(view().main_image.size(), QSize(100, 50));
    EXPECT_EQ(view().w.main_image_label->pixmap().size(), QSize(100, 50));
    EXPECT_EQ(view().settings_image.size(), QSize(100, 50));
    EXPECT_EQ(view().settings_widgets.settings_image_label->pixmap().size(), QSize(100, 50));

    // Closing decodes it again for the main window, which reports it once more;
    // the next opening reports it for the preview.
    app->close_settings();
    EXPECT_EQ(dialogs.boxes().size(), 3u);
    EXPECT_EQ(stored()["image_path"], notes);
    EXPECT_EQ(view().main_image.size(), QSize(100, 50));
    open();
    EXPECT_EQ(dialogs.boxes().size(), 4u);
    EXPECT_EQ(view().settings_widgets.settings_image_label->text().toStdString(), texts::IMAGE_UNSET);
}

TEST_F(SettingsWindowTest, CancelledChooserChangesNothingAndGivesTheFocusBack) {
    const std::string good = write_png(files, "good.png", 100, 50);
    write_config(data, {{"keep", 1}, {"image_path", good}});
    const std::string before = config_json();
    start_shown();
    open();
    activate(root.get());
    view().settings_widgets.select_image_button->click();
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].kind, "open");
    EXPECT_EQ(config_json(), before);
    EXPECT_EQ(app->display_settings().image_path, good);
    EXPECT_EQ(view().main_image.size(), QSize(100, 50));
    EXPECT_EQ(view().settings_image.size(), QSize(100, 50));
    EXPECT_EQ(active(), view().settings_window);
}

// The main window going away ends the program, and the toolkit then closes
// every window that is left: that close is no close box and saves nothing.
TEST_F(SettingsWindowTest, MainWindowClosingSavesNothingTyped) {
    start_shown();
    open();
    type("保存しない");
    type_font("Meiryo UI", "20");
    QWidget* window = view().settings_window;
    root->close();
    EXPECT_TRUE(window->windowHandle()->close());  // what quitting does to each window
    pump_events();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(config_json(), "null");
    EXPECT_EQ(app->display_settings(), DisplaySettings{});
}

}  // namespace
}  // namespace lumerith::testing
