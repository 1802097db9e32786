// The result list, owner of the search's rows: it grows through several
// larger blocks without losing or reordering a row, the table reads the rows
// from it, and the table lets go of them when the list goes.
#include <gtest/gtest.h>

#include <chrono>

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
