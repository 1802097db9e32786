// Keywords in bold and an accent colour in the preview column: drawn by the
// column's delegate, while the cell's text, its tooltip and the CSV stay.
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

}  // namespace
}  // namespace lumerith::testing
