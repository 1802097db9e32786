// The result list, owner of the search's rows: it grows through several
// larger blocks without losing or reordering a row, the table reads the rows
// from it, and the table lets go of them when the list goes.
#include <gtest/gtest.h>

#include <chrono>

#include "results/filter.h"
#include "ui/result_list.h"
#include "window_fixture.h"

namespace lumerith::testing {
namespace {

TEST(ResultList, GrowsThroughLargerBlocksKeepingEveryRowInOrderForTheTable) {
    ResultTableModel model;
    {
        ResultList list;
        list.show_in(&model);
        // Enough rows to fill several blocks of the store.
        constexpr long long ROWS = 150000;
        long long next = 1;
        while (next <= ROWS) {
            for (int batch = 0; next <= ROWS && batch < 3000; ++batch) list.append(make_row(next++, "/d/a.txt"));
            list.show_new_rows();
        }
        ASSERT_EQ(list.size(), static_cast<std::size_t>(ROWS));
        for (std::size_t i = 0; i < list.size(); ++i) ASSERT_EQ(list.rows()[i].no, static_cast<long long>(i) + 1);
        ASSERT_EQ(model.rowCount(), ROWS);
        EXPECT_EQ(model.row(static_cast<int>(ROWS) - 1).no, ROWS);

        // A new search empties both; rows arriving then are shown from the first.
        list.clear();
        EXPECT_EQ(model.rowCount(), 0);
        list.append(make_row(1, "/d/b.txt"));
        list.show_new_rows();
        ASSERT_EQ(model.rowCount(), 1);
        EXPECT_EQ(model.row(0).path, "/d/b.txt");
    }
    EXPECT_EQ(model.rowCount(), 0);  // the list is gone: the table shows none of its rows
}

}  // namespace
}  // namespace lumerith::testing

namespace lumerith::testing {
namespace {

std::vector<std::string> column(const ResultTableModel& model, int c) {
    std::vector<std::string> out;
    for (int r = 0; r < model.rowCount(); ++r) out.push_back(model.index(r, c).data().toString().toStdString());
    return out;
}

TEST(ResultList, TheTableReadsEachCellFromTheStoreFilteredOrNot) {
    ResultTableModel model;
    ResultList list;
    list.show_in(&model);
    list.append(make_row(7, "/d/見積.pdf", "ページ2", 3, 4, "今期の\"見積\""));
    list.append(make_row(8, "/d/見積.pdf", "ページ5", 1, 6, ""));
    list.append(make_row(9, "/d/b.txt", "行1", 1, 1, std::string(100000, 'p')));
    list.show_new_rows();
    ASSERT_EQ(model.rowCount(), 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ(model.index(r, c).data().toString().toStdString(),
                      result_cell(list.rows()[static_cast<std::size_t>(r)], static_cast<std::size_t>(c)));
    EXPECT_EQ(model.index(0, 1).data().toString(), QString::fromUtf8("見積.pdf"));

    // One row per file: renumbered, the file's rows as one, the later rows after it.
    model.set_rows(filter_store(list.rows(), "", "", true));
    list.append(make_row(10, "/d/c.txt"));
    list.show_new_rows();
    EXPECT_EQ(column(model, 0), (std::vector<std::string>{"1", "2", "10"}));
    EXPECT_EQ(column(model, 2), (std::vector<std::string>{"複数箇所", "行1", "行1"}));
    EXPECT_EQ(column(model, 4), (std::vector<std::string>{"6", "1", "1"}));
    EXPECT_EQ(column(model, 5)[0], "今期の\"見積\"");
    ResultRow second = list.rows()[2];
    second.no = 2;
    EXPECT_EQ(model.rows(),
              (std::vector<ResultRow>{
                  {1, "見積.pdf", "複数箇所", 3, 6, "今期の\"見積\"", "/d/見積.pdf"}, second, list.rows()[3]}));
}

TEST(ResultList, AFilterThenANewSearchShowsOnlyTheNewRows) {
    ResultTableModel model;
    ResultList list;
    list.show_in(&model);
    for (long long n = 1; n <= 50000; ++n) list.append(make_row(n, "/d/f" + std::to_string(n % 7) + ".pdf"));
    list.show_new_rows();
    model.set_rows(filter_store(list.rows(), ".pdf", "f3", false));
    ASSERT_GT(model.rowCount(), 0);

    // A new search: the table lets go of the filtered rows with the store's.
    list.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.rows().bytes_mapped(), 0u);
    list.show_new_rows();
    EXPECT_EQ(model.rowCount(), 0);  // rows after clear: none until they arrive
    list.append(make_row(1, "/e/new.txt", "行3", 2, 2, ""));
    list.show_new_rows();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.row(0), list.rows()[0]);
    EXPECT_EQ(column(model, 6), std::vector<std::string>{"/e/new.txt"});
}

}  // namespace
}  // namespace lumerith::testing
