// The start sequence, the display text and image areas, and the folder rows.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "ui/result_table_model.h"
#include "ui/texts.h"
#include "window_fixture.h"

namespace lumerith::testing {
namespace {

using nlohmann::json;

// No settings file is written before start(), so the values checked here are the ones the program
// falls back to. The empty dialog list at the end shows that nothing was reported on the way.
TEST_F(WindowTest, FirstStartShowsTheDefaults) {
    start();
    EXPECT_EQ(root->windowTitle().toStdString(), "Lumerith");
    for (QLineEdit* e : view().w.folder_entries) EXPECT_TRUE(e->text().isEmpty());
    EXPECT_EQ(view().w.text_display_label->text().toStdString(), texts::TEXT_UNSET);
    // QFont::family() returns the family that was asked for, not the one the system matched, so
    // this holds even on a machine without Meiryo.
    EXPECT_EQ(view().w.text_display_label->font().family().toStdString(), "Meiryo");
    EXPECT_EQ(view().w.text_display_label->font().pointSize(), 10);
    EXPECT_EQ(view().w.main_image_label->text().toStdString(), texts::IMAGE_UNSET);
    EXPECT_TRUE(view().main_image.isNull());
    EXPECT_EQ(view().w.history_combo->count(), 0);
    EXPECT_TRUE(view().w.and_radio->isChecked());
    EXPECT_EQ(app->search_mode(), SearchMode::all_keywords);
    EXPECT_FALSE(view().w.cancel_button->isEnabled());
    EXPECT_TRUE(view().w.search_button->isEnabled());
    EXPECT_EQ(app->status_text(), texts::STATUS_IDLE);
    EXPECT_FALSE(app->is_searching());
    EXPECT_EQ(app->overlay_settings(), OverlaySettings{});
    EXPECT_TRUE(dialogs.calls.empty());

    // Filter controls and their choices, sorted by code point.
    QComboBox* ext = view().w.filter_ext_combo;
    std::vector<std::string> choices;
    for (int i = 0; i < ext->count(); ++i) choices.push_back(ext->itemText(i).toStdString());
    // The catch-all entry leads because "(" (U+0028) sorts before "." (U+002E); a shorter
    // extension such as ".doc" precedes ".docx", which it begins. The comparison covers order as
    // well as content.
    EXPECT_EQ(choices, (std::vector<std::string>{"(すべて)", ".csv", ".doc", ".docx", ".htm", ".html", ".md", ".pdf",
                                                 ".ppt", ".pptx", ".txt", ".xls", ".xlsx", ".xml"}));
    EXPECT_EQ(ext->currentIndex(), 0);
    EXPECT_FALSE(ext->isEditable());
    EXPECT_FALSE(view().w.history_combo->isEditable());

    // The table: seven headed columns with their widths, no sorting, several rows selectable.
    QTableView* tree = view().w.tree;
    // An ASSERT rather than an EXPECT, because the loop below asks for seven header sections and a
    // different column count would make its results meaningless.
    ASSERT_EQ(tree->model()->columnCount(), 7);
    const int widths[7] = {50, 200, 120, 100, 120, 350, 400};
    const char* headings[7] = {"No",         "ファイル名",  "該当位置", "位置内の個数", "ファイル内の個数",
                               "プレビュー", "ファイルパス"};
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(tree->model()->headerData(c, Qt::Horizontal).toString().toStdString(), headings[c]);
        EXPECT_EQ(tree->horizontalHeader()->sectionSize(c), widths[c]) << c;
    }
    EXPECT_FALSE(tree->isSortingEnabled());
    EXPECT_FALSE(tree->horizontalHeader()->sectionsClickable());
    EXPECT_EQ(tree->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(tree->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(tree->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // Entries sized in average characters: the 60-character folder entry is
    // wider than the 40-character keyword field, which is wider than the 25.
    const int avg = QFontMetrics(view().w.keyword_entry->font()).averageCharWidth();
    // Lower bounds are used because frame and margins add to the text width. The upper bounds keep
    // the three sizes apart: the keyword field must lie from 40 up to 60 average characters, the
    // name filter from 25 up to 40. The unit comes from the keyword field's font, so the check
    // relies on the fields sharing one font.
    EXPECT_GE(view().w.folder_entries[0]->width(), 60 * avg);
    EXPECT_GE(view().w.keyword_entry->width(), 40 * avg);
    EXPECT_LT(view().w.keyword_entry->width(), 60 * avg);
    EXPECT_GE(view().w.filter_name_entry->width(), 25 * avg);
    EXPECT_LT(view().w.filter_name_entry->width(), 40 * avg);
}

TEST_F(WindowTest, ColoursGoToTheWidgetKindsTheyAreFor) {
    start();
    // Reads the effective palette, including colours inherited from a parent, and name() gives
    // lower-case "#rrggbb". No window has to be shown for this, since no pixels are examined.
    auto window_colour = [](QWidget* w) { return w->palette().color(QPalette::Window).name().toStdString(); };
    // The areas are looked up by objectName, so renaming one in the interface code makes findChild
    // return null here.
    QWidget* folders = root->findChild<QWidget*>("folderArea");
    ASSERT_NE(folders, nullptr);
    EXPECT_EQ(window_colour(root->centralWidget()), "#e8f5e9");
    EXPECT_EQ(window_colour(root->findChild<QWidget*>("resultArea")), "#e8f5e9");
    EXPECT_EQ(window_colour(root->findChild<QWidget*>("folderColumn")), "#e8f5e9");
    EXPECT_EQ(window_colour(folders), "#f1f8e9");
    EXPECT_EQ(folders->palette().color(QPalette::WindowText).name().toStdString(), "#2e4a34");
    EXPECT_EQ(window_colour(view().w.status_label), "#f1f8e9");
    EXPECT_EQ(view().w.status_label->palette().color(QPalette::WindowText).name().toStdString(), "#2e4a34");
    EXPECT_EQ(view().w.search_button->palette().color(QPalette::ButtonText).name().toStdString(), "#2e4a34");
    QHeaderView* header = view().w.tree->horizontalHeader();
    // Header sections take their background and text from the Button and ButtonText roles, so the
    // Window role used for the areas above would not describe them.
    EXPECT_EQ(header->palette().color(QPalette::Button).name().toStdString(), "#a5d6a7");
    EXPECT_EQ(header->palette().color(QPalette::ButtonText).name().toStdString(), "#2e4a34");
    EXPECT_EQ(view().w.tree->palette().color(QPalette::Base).name().toStdString(), "#ffffff");
    // Radio buttons and entries keep the theme's text colour, not the frame's.
    const std::string theme_text = QApplication::palette().color(QPalette::WindowText).name().toStdString();
    EXPECT_EQ(view().w.and_radio->palette().color(QPalette::WindowText).name().toStdString(), theme_text);
    EXPECT_EQ(view().w.filter_unique_check->palette().color(QPalette::WindowText).name().toStdString(), theme_text);
}

// Pixels of `image` within `tolerance` of `colour` in every channel.
int pixels_near(const QImage& image, const QColor& colour, int tolerance) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            // Each channel is compared on its own, so the accepted colours form a box and not a
            // distance. For #2e4a34 (46, 74, 52) and tolerance 24 that is red 22 to 70, green 50
            // to 98 and blue 28 to 76.
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance) {
                ++n;
            }
        }
    }
    return n;
}

TEST_F(WindowTest, DisabledButtonsAreGreyedAndEnabledOnesDrawnInTheTextColour) {
    start();
    // The window is shown and its events handled before grabbing, so that the buttons are drawn at
    // the size the layout gives them.
    root->show();
    pump_events();
    const QColor text("#2e4a34");
    // Idle ("中止" disabled), then as during a search ("検索開始" disabled).
    for (bool searching : {false, true}) {
        SCOPED_TRACE(searching ? "searching" : "idle");
        // The states are set directly on the buttons; no search runs, so nothing else changes them
        // between here and the grabs.
        view().w.search_button->setEnabled(!searching);
        view().w.cancel_button->setEnabled(searching);
        QPushButton* enabled = searching ? view().w.cancel_button : view().w.search_button;
        QPushButton* disabled = searching ? view().w.search_button : view().w.cancel_button;
        const QImage on = enabled->grab().toImage();
        const QImage off = disabled->grab().toImage();
        // The narrow tolerance still counts slightly blended glyph edges as text. The disabled
        // button gets the wider one because there it makes the check stricter: a pixel of (100,
        // 130, 110) is 54, 56 and 58 away, so it would fail at 60 but go unnoticed at 24.
        EXPECT_GT(pixels_near(on, text, 24), 5);
        EXPECT_EQ(pixels_near(off, text, 60), 0);
        // The frame at the left edge, half-way down: paler when disabled.
        EXPECT_GT(QColor(off.pixel(0, off.height() / 2)).lightness(), QColor(on.pixel(0, on.height() / 2)).lightness());
    }
}

TEST_F(WindowTest, IconComesFromTheResourceFolderWhenPresent) {
    // The unpackaged program looks for the icon in the current folder, so the test moves into its
    // own folder, where at first there is none.
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(files.path());
#ifdef LUMERITH_PACKAGED
    // Beside the executable, where the build put the icon, from any current
    // folder.
    start();
    EXPECT_FALSE(root->windowIcon().isNull());
#else
    start();
    EXPECT_TRUE(root->windowIcon().isNull());
    // The first window was built without an icon file. Both objects are dropped so that the next
    // start() builds a new window and looks for the icon again.
    app.reset();
    root.reset();
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::green);
    // Saved into the folder made current above. If writing failed, the last check would say
    // nothing about the lookup, hence the ASSERT.
    ASSERT_TRUE(icon.save(QString::fromStdString((files.path() / "search_text_icon.ico").string()), "ICO"));
    start();
    EXPECT_FALSE(root->windowIcon().isNull());
#endif
    // The current folder belongs to the whole process, so later tests would otherwise inherit this
    // one.
    std::filesystem::current_path(saved);
}

TEST_F(WindowTest, StartTakesFoldersAndDisplaySettingsFromTheSettingsFile) {
    // Must be written before start(), which reads it. The data is deliberately uneven: seven
    // folders for five rows, a folder with outer spaces, and a font size stored as text. The first
    // five folders are kept with their spaces, the rest are left out, and "14" is taken as 14.
    write_config(data, {{"folders", {" C:\\a ", "b", "c", "d", "e", "f", "g"}},
                        {"display_text", "社内資料"},
                        {"display_font_family", "Noto Sans CJK JP"},
                        {"display_font_size", "14"}});
    start();
    const FolderFields expected{" C:\\a ", "b", "c", "d", "e"};
    EXPECT_EQ(app->folder_fields(), expected);
    EXPECT_EQ(view().w.text_display_label->text().toStdString(), "社内資料");
    EXPECT_EQ(view().w.text_display_label->font().pointSize(), 14);
    EXPECT_EQ(view().w.text_display_label->font().family().toStdString(), "Noto Sans CJK JP");
}

TEST_F(WindowTest, LongDisplayTextIsBrokenIntoCentredLinesOfAtMost360Pixels) {
    // Two unbroken Latin runs separated by spaces, then a Japanese run with no spaces at all, so
    // breaking at spaces alone is not enough to keep lines within the limit.
    write_config(data, {{"display_text", std::string(30, 'x') + " " + std::string(40, 'y') + " " +
                                             "全角の文字がずっと続いて一行には収まらない長い表示テキストです"}});
    start();
    QLabel* label = view().w.text_display_label;
    const QStringList lines = label->text().split('\n');
    EXPECT_GE(lines.size(), 2);
    const QFontMetrics fm(label->font());
    for (const QString& line : lines) EXPECT_LE(fm.horizontalAdvance(line), 360) << line.toStdString();
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
    // Spaces are removed before comparing, since a break may fall on one. What remains must match
    // the input, which shows that wrapping neither loses, repeats nor reorders a character.
    EXPECT_EQ(
        lines.join("").remove(' ').toStdString(),
        std::string(30, 'x') + std::string(40, 'y') + "全角の文字がずっと続いて一行には収まらない長い表示テキストです");
}

TEST_F(WindowTest, ImagesAreScaledDownToFitKeepingProportionsButNeverEnlarged) {
    struct Case {
        int w, h, want_w, want_h;
    };
    // The larger side decides the factor, and 180 is the limit for both. 400 x 301 is scaled by
    // 0.45, and 301 becomes 135.45, so 135. 1000 x 3 is scaled by 0.18, which leaves 0.54 of a
    // pixel in height; it must come out as 1, not 0. 100 x 50 already fits and stays as it is.
    const Case cases[] = {{360, 120, 180, 60},  {100, 50, 100, 50}, {120, 360, 60, 180},
                          {181, 181, 180, 180}, {1000, 3, 180, 1},  {400, 301, 180, 135}};
    start();
    for (const Case& c : cases) {
        // The same file name is overwritten for each case, so an image remembered by its path
        // would show the previous size and fail.
        const std::string path = write_png(files, "img.png", c.w, c.h);
        app->_set_main_image(path);
        EXPECT_EQ(view().main_image.size(), QSize(c.want_w, c.want_h)) << c.w << "x" << c.h;
        EXPECT_EQ(view().w.main_image_label->pixmap().size(), QSize(c.want_w, c.want_h));
        // A QLabel holds either text or a pixmap, so setting the image must have replaced the
        // placeholder, and the placeholder later replaces the image.
        EXPECT_TRUE(view().w.main_image_label->text().isEmpty());
    }
    // An empty path goes back to the placeholder.
    app->_set_main_image("");
    EXPECT_EQ(view().w.main_image_label->text().toStdString(), texts::IMAGE_UNSET);
    EXPECT_TRUE(view().w.main_image_label->pixmap().isNull());
    EXPECT_TRUE(dialogs.calls.empty());
}

// A missing file is treated differently from one that exists but cannot be decoded: the next test
// expects an error box for the latter, this one none.
TEST_F(WindowTest, StoredImageThatWasDeletedShowsThePlaceholderSilently) {
    const std::string path = write_png(files, "gone.png", 10, 10);
    std::filesystem::remove(path);
    write_config(data, {{"image_path", path}});
    start();
    EXPECT_EQ(view().w.main_image_label->text().toStdString(), texts::IMAGE_UNSET);
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(WindowTest, StoredImageThatIsATextFileShowsOneErrorBoxAtStart) {
    // The name ends in .png, so the failure has to come from decoding the content and not from the
    // extension.
    const std::string path = files.create("not-an-image.png", "just some text\n");
    write_config(data, {{"image_path", path}});
    start();
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].kind, "error");
    EXPECT_EQ(dialogs.calls[0].title, "エラー");
    const std::string prefix = "画像の読み込みに失敗しました。\n";
    // rfind with position 0 can match only at the start, so this is a "starts with" test; the
    // reason after the prefix is left open.
    EXPECT_EQ(dialogs.calls[0].text.rfind(prefix, 0), 0u) << dialogs.calls[0].text;
    EXPECT_GT(dialogs.calls[0].text.size(), prefix.size());  // with a reason
    EXPECT_EQ(view().w.main_image_label->text().toStdString(), texts::IMAGE_UNSET);

    // A failure later keeps what the area showed before.
    app->_set_main_image(write_png(files, "ok.png", 20, 10));
    app->_set_main_image(path);
    EXPECT_EQ(view().main_image.size(), QSize(20, 10));
    EXPECT_EQ(dialogs.calls.size(), 2u);
}

TEST_F(WindowTest, BrowseAndClearStoreTheFoldersExactlyAsTheyStand) {
    write_config(data, {{"keep", 1}});
    start();
    // A cancelled chooser changes nothing.
    app->browse_folder(1);
    // No path was queued in dialogs.paths, which the chooser reports as a cancel. The settings
    // file must then not even gain a "folders" key.
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].kind, "folder");
    EXPECT_TRUE(view().w.folder_entries[1]->text().isEmpty());
    EXPECT_EQ(json::parse(config_json()), (json{{"keep", 1}}));

    // Only typed into the row, not stored yet. Browsing for row 1 below writes all five rows, so
    // this text reaches the file with its outer spaces.
    set_folder(0, "  /with spaces  ");
    dialogs.paths.push_back("/chosen/folder");
    view().w.browse_buttons[1]->click();
    EXPECT_EQ(view().w.folder_entries[1]->text().toStdString(), "/chosen/folder");
    // Compared as text, not parsed, so key order, indentation and the empty strings for unused
    // rows are checked too.
    EXPECT_EQ(config_json(),
              "{\n  \"keep\": 1,\n  \"folders\": [\n    \"  /with spaces  \",\n"
              "    \"/chosen/folder\",\n    \"\",\n    \"\",\n    \"\"\n  ]\n}");

    set_folder(2, "three");
    set_folder(3, "four");
    // Clearing also stores all the rows: "four", so far only in its field, is written along with
    // the emptied row 2.
    view().w.clear_buttons[2]->click();
    EXPECT_TRUE(view().w.folder_entries[2]->text().isEmpty());
    EXPECT_EQ(json::parse(config_json())["folders"], (json{"  /with spaces  ", "/chosen/folder", "", "four", ""}));
    // Outside the five rows nothing happens.
    app->clear_single_folder(5);
    app->clear_single_folder(-1);
    // Valid rows are 0 to 4, so 5 and -1 are the nearest indexes outside on either side.
    EXPECT_EQ(view().w.folder_entries[3]->text().toStdString(), "four");
}

}  // namespace
}  // namespace lumerith::testing
