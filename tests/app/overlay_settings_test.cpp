// The overlay settings window: one at a time, its layout and lists, what it
// shows, and what closing it and choosing a template store.
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

#include <gmock/gmock.h>

#include <filesystem>

#include "support/env_var.h"
#include "ui/overlay_settings_window.h"
#include "window_fixture.h"

namespace lumerith::testing {
namespace {

namespace fs = std::filesystem;

// Shared steps for the tests of the overlay window. A test writes its config first, then calls
// start(), then open(), because the window shows settings that were read at startup.
class OverlaySettingsTest : public WindowTest {
protected:
    // Call this before start(). The file lands under the test's own data directory, in the folder
    // the app loads its config from.
    void write_config(const std::string& json) { data.create("Corvanta/FileSearchTool/config.json", json); }
    // Goes through the real button and returns the pointer the view keeps, so a press that opens
    // nothing yields null. Calling it while the window is open gives back the same window.
    OverlaySettingsWindow* open() {
        view().w.overlay_settings_button->click();
        return view().overlay_window;
    }
    // Counts window objects in the tree under root rather than trusting the view's pointer. A
    // closed window whose deferred deletion is still pending is therefore counted too.
    int open_windows() const { return static_cast<int>(root->findChildren<OverlaySettingsWindow*>().size()); }
    void set(QLineEdit* entry, const std::string& text) { entry->setText(QString::fromStdString(text)); }
};

TEST_F(OverlaySettingsTest, OpensOnceWithTheWorkingCopiesAndItsLayout) {
    start();
    OverlaySettingsWindow* window = open();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), "オーバーレイ設定（透かし・テンプレート）");
    // With no config written, these are the defaults, in the order of the config keys: watermark
    // text, family, size, its two positions, template path and the two offsets. The size is shown
    // as an integer, while positions and offsets keep one decimal even when whole.
    EXPECT_EQ(window->texts(), (OverlaySettingsTexts{"SAMPLE", "MS ゴシック", "24", "50.0", "50.0", "", "0.0", "0.0"}));
    // Not resizable: its size follows from its content.
    EXPECT_EQ(window->layout()->sizeConstraint(), QLayout::SetFixedSize);
    // SetFixedSize makes the layout pin both limits to its size hint. Equal limits show that this
    // has taken effect on the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    // A second press raises the same window.
    view().w.overlay_settings_button->click();
    EXPECT_EQ(view().overlay_window, window);
    // The pointer check above would miss a second window that the view did not record, so the
    // objects are counted as well.
    EXPECT_EQ(open_windows(), 1);

    // Both lists are compared in the order findChildren meets the widgets, so moving a group or a
    // label breaks this test just as rewording one does.
    std::vector<std::string> captions, labels;
    for (QGroupBox* box : window->findChildren<QGroupBox*>()) captions.push_back(box->title().toStdString());
    for (QLabel* label : window->findChildren<QLabel*>()) labels.push_back(label->text().toStdString());
    EXPECT_EQ(captions, (std::vector<std::string>{"PDFオーバーレイ設定", "透かし設定（選択PDFに透かし追加）",
                                                  "テンプレート重ね合わせ設定"}));
    EXPECT_EQ(labels,
              (std::vector<std::string>{
                  "透かし文字:", "フォント:", "文字サイズ:", "横位置(%):", "縦位置(%):", "※0=左/上, 50=中央, 100=右/下",
                  "テンプレートPDF:", "横オフセット(pt):", "縦オフセット(pt):", "※正の値で右 / 下に移動"}));
    EXPECT_EQ(window->close_button->text().toStdString(), "閉じる");
    EXPECT_EQ(window->browse_button->text().toStdString(), "参照");

    // Sizes 8 to 72; every installed family once, in code point order.
    QComboBox* sizes = window->wm_fontsize_combo;
    // 72 - 8 + 1 = 65 entries, which puts 72 at index 64.
    ASSERT_EQ(sizes->count(), 65);
    EXPECT_EQ(sizes->itemText(0).toStdString(), "8");
    EXPECT_EQ(sizes->itemText(64).toStdString(), "72");
    std::vector<std::string> families;
    for (int i = 0; i < window->wm_font_family_combo->count(); ++i)
        families.push_back(window->wm_font_family_combo->itemText(i).toStdString());
    EXPECT_EQ(families, installed_font_families());
    // std::string compares bytes as unsigned values, and for UTF-8 that order equals code point
    // order.
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
    // Looking at neighbours is enough to find duplicates because the list is sorted.
    EXPECT_EQ(std::adjacent_find(families.begin(), families.end()), families.end());
    // A later case picks this family by name, so the machine running the tests needs it installed.
    EXPECT_THAT(families, ::testing::Contains("Noto Sans CJK JP"));
    // The stored family is not installed here, yet shown.
    EXPECT_EQ(window->wm_font_family_combo->currentIndex(), -1);
    // Unlike the family, 24 is within the list, at index 16, so the combo box itself can show it.
    EXPECT_EQ(window->wm_fontsize_combo->currentText().toStdString(), "24");
}

// Closing without an edit still writes the eight overlay keys. They follow the key that was
// already there, and that key keeps its place and value.
TEST_F(OverlaySettingsTest, ClosingWritesTheEightKeysAfterTheOthers) {
    write_config("{\n  \"display_text\": \"こんにちは\"\n}");
    start();
    open();
    view().w.overlay_settings_button->click();
    view().overlay_window->close_button->click();
    // The view drops its pointer during the click, before the window object itself is destroyed.
    EXPECT_EQ(view().overlay_window, nullptr);
    // No event loop runs here, so the pending deletion has to be delivered by hand. Without this
    // line the closed window would still be counted below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(open_windows(), 0);
    // The exact text matters: whole positions and offsets are written as 50.0 and 0.0, the font
    // size as the integer 24, and Japanese text unescaped.
    EXPECT_EQ(config_json(),
              "{\n"
              "  \"display_text\": \"こんにちは\",\n"
              "  \"overlay_watermark_text\": \"SAMPLE\",\n"
              "  \"overlay_watermark_font_family\": \"MS ゴシック\",\n"
              "  \"overlay_watermark_fontsize\": 24,\n"
              "  \"overlay_watermark_pos_x_pct\": 50.0,\n"
              "  \"overlay_watermark_pos_y_pct\": 50.0,\n"
              "  \"overlay_template_path\": \"\",\n"
              "  \"overlay_offset_x\": 0.0,\n"
              "  \"overlay_offset_y\": 0.0\n"
              "}");
}

// Each case edits one or two entries, closes the window and compares the whole settings object, so
// a change leaking into another field fails too.
TEST_F(OverlaySettingsTest, EntriesAreReadByTheirRules) {
    struct Case {
        const char* why;
        std::function<void(OverlaySettingsWindow*)> edit;
        std::function<void(OverlaySettings&)> expect;  // changes to the settings before the edit
    };
    const std::vector<Case> cases = {
        {"text kept as typed, spaces too", [](auto* w) { w->wm_text_entry->setText(" 社外秘 "); },
         [](OverlaySettings& s) { s.wm_text = " 社外秘 "; }},
        {"an emptied text is stored empty", [](auto* w) { w->wm_text_entry->clear(); },
         [](OverlaySettings& s) { s.wm_text = ""; }},
        {"a family picked from the list", [](auto* w) { w->wm_font_family_combo->setCurrentText("Noto Sans CJK JP"); },
         [](OverlaySettings& s) { s.wm_font_family = "Noto Sans CJK JP"; }},
        {"a size picked from the list", [](auto* w) { w->wm_fontsize_combo->setCurrentText("36"); },
         [](OverlaySettings& s) { s.wm_fontsize = 36; }},
        {"abc across keeps the position", [](auto* w) { w->wm_pos_x_entry->setText("abc"); }, [](OverlaySettings&) {}},
        {"150 across is stored as typed", [](auto* w) { w->wm_pos_x_entry->setText("150"); },
         [](OverlaySettings& s) { s.wm_pos_x_pct = 150; }},
        {"a fraction with spaces down", [](auto* w) { w->wm_pos_y_entry->setText(" 12.5 "); },
         [](OverlaySettings& s) { s.wm_pos_y_pct = 12.5; }},
        {"the template trimmed", [](auto* w) { w->overlay_template_entry->setText("  /x/t.pdf\u3000"); },
         [](OverlaySettings& s) { s.overlay_template_path = "/x/t.pdf"; }},
        {"offsets of any sign; a blank one keeps its value",
         [](auto* w) {
             // Two entries in one case show that they are read independently: -7.25 is taken,
             // while the blank one leaves the down offset at its earlier value.
             w->overlay_offset_x_entry->setText("-7.25");
             w->overlay_offset_y_entry->setText(" ");
         },
         [](OverlaySettings& s) { s.overlay_offset_x = -7.25; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new directory per case keeps the settings stored by one case from becoming the
        // starting values of the next.
        TempDir fresh;
        // Has to come before start(), which loads the config from below APPDATA.
        set_env("APPDATA", fresh.str().c_str());
        app.reset();
        start();
        // Copied before the edit, so that expect() needs to name just the fields that should
        // change.
        OverlaySettings expected = app->overlay_settings();
        c.expect(expected);
        c.edit(open());
        app->close_overlay_settings();
        // The working copy in memory and the file read back from disk are checked separately, as
        // either could be updated without the other.
        EXPECT_EQ(app->overlay_settings(), expected);
        EXPECT_EQ(read_startup_settings(load_config()).overlay, expected);
        // The app goes before fresh leaves scope, so it does not outlive the directory it stores
        // into.
        app.reset();
    }
}

// 100 is above the list's last size, 72, and the family is not installed, so neither value has an
// entry to select.
TEST_F(OverlaySettingsTest, ValuesOutsideTheListsAreShownAndWrittenBack) {
    write_config("{\"overlay_watermark_fontsize\": 100, \"overlay_watermark_font_family\": \"Not Installed Font\"}");
    start();
    OverlaySettingsWindow* window = open();
    EXPECT_EQ(window->wm_fontsize_combo->currentText().toStdString(), "");  // nothing chosen from the list
    EXPECT_EQ(window->texts().wm_fontsize, "100");
    EXPECT_EQ(window->texts().wm_font_family, "Not Installed Font");
    // Nothing was picked, so closing must store the values texts() reports. Storing the combo's
    // empty selection instead would lose the 100.
    window->close_button->click();
    const OverlaySettings stored = read_startup_settings(load_config()).overlay;
    EXPECT_EQ(stored.wm_fontsize, 100);
    EXPECT_EQ(stored.wm_font_family, "Not Installed Font");
}

TEST_F(OverlaySettingsTest, CloseBoxStoresLikeTheButton) {
    start();
    OverlaySettingsWindow* window = open();
    window->wm_pos_x_entry->setText("25");
    // QWidget::close() sends the same close event as the box in the title bar, without passing
    // through the window's own button.
    window->close();
    EXPECT_EQ(view().overlay_window, nullptr);
    EXPECT_EQ(read_startup_settings(load_config()).overlay.wm_pos_x_pct, 25.0);
}

TEST_F(OverlaySettingsTest, ChosenTemplateIsStoredAtOnceAndUsedBeforeClosing) {
    start();
    OverlaySettingsWindow* window = open();
    window->overlay_offset_x_entry->setText("30");  // typed, not yet stored

    // No path has been queued in dialogs.paths, so the file dialog returns without a choice.
    window->browse_button->click();  // cancelled
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].kind, "open");
    EXPECT_EQ(dialogs.calls[0].title, "テンプレートPDFを選択");
    ASSERT_EQ(dialogs.calls[0].filters.size(), 2u);
    EXPECT_EQ(dialogs.calls[0].filters[0].name, "PDFファイル");
    EXPECT_EQ(dialogs.calls[0].filters[0].patterns, "*.pdf");
    EXPECT_EQ(dialogs.calls[0].filters[1].name, "すべてのファイル");
    EXPECT_EQ(dialogs.calls[0].filters[1].patterns, "*.*");
    // "null" means no config has been stored: cancelling saves neither a template nor the offset
    // typed above.
    EXPECT_EQ(config_json(), "null");

    const std::string chosen = files.str() + "/社用箋.pdf";
    dialogs.paths = {chosen};
    window->browse_button->click();
    EXPECT_EQ(window->texts().overlay_template, chosen);
    EXPECT_EQ(app->overlay_settings().overlay_template_path, chosen);
    // One key alone is written, so choosing a template does not store the other entries. dump()
    // quotes and escapes the path as JSON requires.
    EXPECT_EQ(config_json(), "{\n  \"overlay_template_path\": " + nlohmann::json(chosen).dump() + "\n}");
    // The commands use the working copies: the chosen template, not the typed offset.
    EXPECT_EQ(app->overlay_settings().overlay_offset_x, 0.0);
    EXPECT_EQ(view().overlay_window, window);
}

// Typed text is stored by closing the window, not by its destruction.
TEST_F(OverlaySettingsTest, MainWindowGoingAwaySavesNothing) {
    start();
    OverlaySettingsWindow* window = open();
    window->wm_text_entry->setText("lost");
    // The app is destroyed while the window is still open, then root takes its child windows with
    // it. The window pointer must not be used after this.
    app.reset();
    root.reset();
    EXPECT_EQ(config_json(), "null");
}

}  // namespace
}  // namespace lumerith::testing
