// The packed store of a search's rows: every row comes back exactly as it
// went in, in order, whatever its texts; the rows of one file share its
// texts; emptying the store gives its memory back; a filter over the store
// gives what the same filter over copies of the rows gives.
#include "results/row_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "results/filter.h"

namespace lumerith {
namespace {

RowStore& fill(RowStore& store, const std::vector<ResultRow>& rows) {
    for (const ResultRow& r : rows) store.append(r);
    return store;
}

TEST(RowStore, GivesBackEveryRowAsItWentIn) {
    const std::string long_preview(20u << 20, 'x');  // longer than a text block
    std::string with_nul("a\0b", 3);
    const std::vector<ResultRow> rows = {
        {1, "", "", 0, 0, "", ""},  // every text empty
        {2, "見積.pdf", "ページ1", 3, 4, "今期の見積\u3000です", "C:\\d\\見積.pdf"},
        {3, "見積.pdf", "ページ2", 1, 4, "", "C:\\d\\見積.pdf"},  // same file: shares its texts
        {4, "b.txt", "行1", 1, 1, long_preview, "/d/b.txt"},
        {5, "b.txt", "-", 0, 7, with_nul, "/d/b.txt"},
        {6, "見積.pdf", "ページ9", 2, 4, "again", "C:\\d\\見積.pdf"},  // the first file again
        {7, "other.pdf", "ページ1", 1, 1, "p", "C:\\d\\見積.pdf"},     // another name, same path
        {-1, "z", "", -5, 9223372036854775807LL, "\"q\"\n", "/z"},
    };
    RowStore store;
    fill(store, rows);
    ASSERT_EQ(store.size(), rows.size());
    EXPECT_TRUE(store == rows);
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(store[i], rows[i]) << i;
    EXPECT_EQ(store.front(), rows.front());
    EXPECT_EQ(store.back(), rows.back());
    std::vector<ResultRow> walked(store.begin(), store.end());
    EXPECT_EQ(walked, rows);

    // Runs of one file name and path share one entry; a file met again starts a new run.
    EXPECT_EQ(store.file_count(), 6u);
    EXPECT_EQ(store.file_of(1), store.file_of(2));
    EXPECT_NE(store.file_of(2), store.file_of(5));
    EXPECT_EQ(store.file_name(store.file_of(6)), "other.pdf");
    EXPECT_EQ(store.file_path(store.file_of(6)), "C:\\d\\見積.pdf");

    // One row differing in one field is not equal.
    std::vector<ResultRow> changed = rows;
    changed[4].preview = "a";
    EXPECT_FALSE(store == changed);
    changed.pop_back();
    EXPECT_FALSE(store == changed);
}

TEST(RowStore, ViewsStayValidWhileManyRowsOfManyFilesArrive) {
    RowStore store;
    store.append(ResultRow{1, "first.txt", "行1", 1, 1, "最初の行", "/d/first.txt"});
    const RowView first = store.view(0);
    constexpr long long ROWS = 200000;  // several blocks of records and of text
    for (long long n = 2; n <= ROWS; ++n) {
        const std::string name = "f" + std::to_string(n) + ".txt";  // each row its own file
        store.append(
            ResultRow{n, name, "行" + std::to_string(n), 1, n, "プレビュー" + std::to_string(n), "/d/" + name});
    }
    ASSERT_EQ(store.size(), static_cast<std::size_t>(ROWS));
    EXPECT_EQ(store.file_count(), static_cast<std::size_t>(ROWS));
    EXPECT_EQ(first.preview, "最初の行");
    EXPECT_EQ(first.path, "/d/first.txt");
    for (long long n = 2; n <= ROWS; n += 9973) {
        const ResultRow r = store[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(r.no, n);
        EXPECT_EQ(r.filename, "f" + std::to_string(n) + ".txt");
        EXPECT_EQ(r.location, "行" + std::to_string(n));
        EXPECT_EQ(r.count_file, n);
        EXPECT_EQ(r.preview, "プレビュー" + std::to_string(n));
    }
}

TEST(RowStore, ClearGivesTheMemoryBackAndStartsOver) {
    RowStore store;
    EXPECT_EQ(store.bytes_mapped(), 0u);
    for (long long n = 1; n <= 100000; ++n) store.append(ResultRow{n, "a.txt", "行1", 1, 1, "p", "/d/a.txt"});
    EXPECT_GT(store.bytes_mapped(), 100000u * 32);
    store.clear();
    EXPECT_TRUE(store.empty());
    EXPECT_EQ(store.file_count(), 0u);
    EXPECT_EQ(store.bytes_mapped(), 0u);
    EXPECT_TRUE(store == std::vector<ResultRow>{});

    // The next search's rows, with the same file as the last row before the clear.
    const std::vector<ResultRow> next = {{1, "a.txt", "行2", 2, 2, "q", "/d/a.txt"}};
    fill(store, next);
    EXPECT_TRUE(store == next);
    EXPECT_EQ(store.file_count(), 1u);
    store.clear();
    store.clear();  // twice is harmless
    EXPECT_TRUE(store.empty());
}

TEST(RowStore, FilterOverTheStoreMatchesTheFilterOverCopies) {
    // A file's rows in two runs (another file between them), an empty path,
    // and extensions and names that the tests tell apart.
    const std::vector<ResultRow> rows = {
        {1, "Report.PDF", "ページ1", 2, 5, "a", "/d/Report.PDF"},
        {2, "x.txt", "行1", 1, 1, "b", "/d/x.txt"},
        {3, "Report.PDF", "ページ3", 1, 9, "c", "/d/Report.PDF"},
        {4, "", "-", 0, 3, "", ""},
        {5, "", "-", 0, 3, "", ""},
        {6, "memo.pdf", "ページ2", 4, 4, "d", "/d/report/memo.pdf"},
    };
    RowStore store;
    fill(store, rows);
    struct Case {
        const char* ext;
        const char* name;
        bool unique;
        std::vector<std::string> locations;
    };
    const std::vector<Case> cases = {
        {"", "", false, {"ページ1", "行1", "ページ3", "-", "-", "ページ2"}},
        {"", "", true, {"複数箇所", "行1", "ページ2"}},
        {".pdf", "", true, {"複数箇所", "ページ2"}},
        {".pdf", "REPORT", false, {"ページ1", "ページ3"}},
        {"", "nothing", true, {}},
        {".txt", "", true, {"行1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + "|" + c.name + "|" + (c.unique ? "unique" : "all"));
        const std::vector<ShownRow> shown = filter_store(store, c.ext, c.name, c.unique);
        const std::vector<ResultRow> copies = filter_rows(rows, c.ext, c.name, c.unique);
        ASSERT_EQ(shown.size(), c.locations.size());
        ASSERT_EQ(copies.size(), c.locations.size());
        for (std::size_t k = 0; k < shown.size(); ++k) {
            const RowView v = shown_view(store, shown[k], static_cast<long long>(k) + 1);
            EXPECT_EQ(v.location, c.locations[k]);
            EXPECT_TRUE(v == copies[k]) << k;
            EXPECT_EQ(v.no, static_cast<long long>(k) + 1);
        }
    }
    // The group of both runs of Report.PDF: the first row's count and preview,
    // the largest file count.
    const RowView group = shown_view(store, filter_store(store, "", "", true)[0], 1);
    EXPECT_EQ(group.count_unit, 2);
    EXPECT_EQ(group.count_file, 9);
    EXPECT_EQ(group.preview, "a");
    EXPECT_TRUE(store == rows);  // never changed by filtering
}

TEST(RowStore, OneRowPerFileOverManyFilesMetInSeveralRuns) {
    // Every path in three runs far apart, and one file with a single row:
    // each path one group, in the order of its first row.
    constexpr int FILES = 5000;
    RowStore store;
    long long no = 0;
    for (int run = 0; run < 3; ++run)
        for (int f = 0; f < FILES; ++f) {
            const std::string name = "f" + std::to_string(f) + ".pdf";
            store.append(
                ResultRow{++no, name, "ページ" + std::to_string(run + 1), 1, run * 10 + f % 7, "p", "/d/" + name});
        }
    store.append(ResultRow{++no, "last.txt", "行1", 1, 1, "q", "/d/last.txt"});
    const std::vector<ShownRow> shown = filter_store(store, "", "", true);
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(FILES) + 1);
    for (int f = 0; f < FILES; ++f) {
        const RowView v = shown_view(store, shown[static_cast<std::size_t>(f)], f + 1);
        ASSERT_EQ(v.path, "/d/f" + std::to_string(f) + ".pdf");
        ASSERT_EQ(v.location, "複数箇所");
        ASSERT_EQ(v.count_file, 20 + f % 7);
    }
    EXPECT_EQ(shown_view(store, shown.back(), FILES + 1).location, "行1");
    EXPECT_EQ(filter_store(store, ".txt", "", true).size(), 1u);
}

}  // namespace
}  // namespace lumerith
