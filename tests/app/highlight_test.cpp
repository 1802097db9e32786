// Keywords in bold and an accent colour in the preview column: drawn by the
// column's delegate, while the cell's text, its tooltip and the CSV stay.
#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include "ui/keyword_highlight_delegate.h"
#include "ui/result_table_model.h"
#include "window_fixture.h"

namespace lumerith::testing {
namespace {

using Ranges = std::vector<std::pair<int, int>>;

TEST(KeywordRanges, FoundAsTheSearchCountsThem) {
    struct Case {
        QString text;
        QStringList keywords;
        Ranges want;
    };
    const Case cases[] = {
        {"見積書と請求書の見積", {"見積", "請求"}, {{0, 2}, {4, 2}, {8, 2}}},
        {"Report report REPORT", {"report"}, {{7, 6}}},  // exact case
        {"aaaaa", {"aa"}, {{0, 4}}},                     // non-overlapping, touching ones merged
        {"abcab", {"abc", "ca"}, {{0, 4}}},              // overlaps of two keywords merged
        {"𠮷野家の𠮷", {"𠮷"}, {{0, 2}, {5, 2}}},        // outside the basic plane: two units each
        {"no hit here", {"見積"}, {}},
        {"text", {}, {}},
        {"text", {""}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyword_ranges(c.text, c.keywords), c.want) << c.text.toStdString();
    }
}

TEST(KeywordRanges, UnderTheIgnoreChoicesMarkTheOriginalCharacters) {
    struct Case {
        QString text;
        QStringList keywords;
        MatchOptions match;
        Ranges want;
    };
    const Case cases[] = {
        {"PDF と ＰＤＦ と pdf", {"pdf"}, {true, true, false}, {{0, 3}, {6, 3}, {12, 3}}},
        {"ｶﾞｲﾄﾞ と ガイド", {"がいど"}, {false, true, true}, {{0, 5}, {8, 3}}},  // ｶﾞ is two characters
        {"株式会社と㍿", {"株式会社"}, {false, true, false}, {{0, 4}, {5, 1}}},
        {"Report REPORT", {"report"}, {}, {}},  // all off: exact
        {"Ａ𠮷ａ", {"a𠮷A"}, {true, true, false}, {{0, 4}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyword_ranges(c.text, c.keywords, c.match), c.want) << c.text.toStdString();
    }
}

class HighlightTest : public WindowTest {
protected:
    // Pixels of the keyword colour in the preview cell of `row`.
    int accent_pixels(int row) {
        QTableView* tree = view().w.tree;
        const QRect cell = tree->visualRect(view().w.model->index(row, 5));
        const QImage shot = tree->viewport()->grab(cell).toImage();
        const QColor accent(FG_KEYWORD);
        int n = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
                        std::abs(c.blue() - accent.blue()) <
                    60) {
                    ++n;
                }
            }
        }
        return n;
    }
};

TEST_F(HighlightTest, KeywordsOfTheSearchAreDrawnInTheAccentColourAndNothingElseChanges) {
    files.create("docs/a.txt", "見積 と 請求 の一覧\n関係のない行\n");
    files.create("docs/b.txt", "請求書の送付\n");
    start();
    root->setWindowState(Qt::WindowNoState);
    root->resize(1400, 900);
    root->show();
    set_keyword("見積 請求");
    set_folder(0, files.str() + "/docs");
    view().w.or_radio->setChecked(true);
    app->start_search();
    ASSERT_TRUE(wait_until_idle());
    pump_events();
    auto* delegate = qobject_cast<KeywordHighlightDelegate*>(view().w.tree->itemDelegateForColumn(5));
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->keywords(), (QStringList{"見積", "請求"}));
    ASSERT_EQ(app->results().size(), 2u);

    // The cell's text and tooltip are the plain preview.
    for (int r = 0; r < 2; ++r) {
        const QModelIndex cell = view().w.model->index(r, 5);
        EXPECT_EQ(cell.data(Qt::DisplayRole).toString().toStdString(),
                  app->results()[static_cast<std::size_t>(r)].preview);
        EXPECT_EQ(cell.data(Qt::ToolTipRole).toString().toStdString(),
                  app->results()[static_cast<std::size_t>(r)].preview);
        EXPECT_GT(accent_pixels(r), 20) << r;
    }
    // Only the preview column is drawn so.
    EXPECT_EQ(view().w.tree->itemDelegateForColumn(1), nullptr);
    // Without keywords the same cells have no accent at all.
    delegate->set_keywords({});
    EXPECT_EQ(accent_pixels(0), 0);

    // A long preview is cut with an ellipsis like any other cell, keywords and all.
    delegate->set_keywords({"見積"});
    stand_in().add_result(make_row(3, "/d/c.txt", "行1", 1, 1, std::string(60, 'x') + "見積" + std::string(60, 'y')));
    pump_events();
    EXPECT_EQ(accent_pixels(2), 0);  // the keyword lies past the cell's end
}

// The three "区別しない" boxes: off without stored keys, restored from
// config.json, stored with the other keys kept when a search starts, and the
// search, its highlighting and its history as the choices say.
TEST_F(HighlightTest, IgnoreChoicesAreStoredRestoredAndSearchedWith) {
    write_config(data, {{"display_text", "社外秘"}});
    start();
    root->setWindowState(Qt::WindowNoState);
    root->resize(1400, 900);
    root->show();
    const auto boxes = [&] {
        return std::vector<bool>{view().w.ignore_case_check->isChecked(), view().w.ignore_width_check->isChecked(),
                                 view().w.ignore_kana_check->isChecked()};
    };
    EXPECT_EQ(boxes(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(view().w.ignore_case_check->text().toStdString(), "大文字/小文字");
    EXPECT_EQ(view().w.ignore_width_check->text().toStdString(), "全角/半角");
    EXPECT_EQ(view().w.ignore_kana_check->text().toStdString(), "ひらがな/カタカナ");

    files.create("docs/a.txt", "ｶﾞｲﾄﾞ と ガイド と がいど\nＰＤＦ の pdf\n");
    set_keyword("ガイド PDF");
    set_folder(0, files.str() + "/docs");
    view().w.or_radio->setChecked(true);
    app->start_search();
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(table_lines(), (std::vector<std::string>{"1|a.txt|行1|1|1"}));  // exact: one ガイド, no PDF

    view().w.ignore_width_check->setChecked(true);
    view().w.ignore_kana_check->setChecked(true);
    app->start_search();
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(table_lines(), (std::vector<std::string>{"1|a.txt|行1|3|4", "2|a.txt|行2|1|4"}));
    EXPECT_EQ(app->results()[0].preview, "ｶﾞｲﾄﾞ と ガイド と がいど ");  // the line end as a space
    pump_events();
    EXPECT_GT(accent_pixels(0), 20);
    const nlohmann::json stored = nlohmann::json::parse(config_json());
    EXPECT_EQ(stored["match_ignore_case"], false);
    EXPECT_EQ(stored["match_ignore_width"], true);
    EXPECT_EQ(stored["match_ignore_kana"], true);
    EXPECT_EQ(stored["display_text"], "社外秘");
    // The history keeps the keyword text only.
    EXPECT_EQ(history_items(), (std::vector<std::string>{"ガイド PDF"}));

    app.reset();
    start();
    EXPECT_EQ(boxes(), (std::vector<bool>{false, true, true}));
}

}  // namespace
}  // namespace lumerith::testing
