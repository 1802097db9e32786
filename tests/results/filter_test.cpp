/*
 * Checks filter_rows, which narrows a result list by extension and file name, can fold it to one
 * row per path, and numbers what is left from 1. Inputs come from row, and filenames reduces an
 * output to its names, so a test can compare which rows survived and in what order.
 */
#include <gtest/gtest.h>

#include "results/filter.h"

namespace lumerith {
namespace {

// The file name is cut from the path. For an empty path rfind gives npos, npos + 1 wraps to 0, and
// the name is empty too. The preview carries the original number, so a row can still be recognised
// after renumbering.
ResultRow row(long long no, std::string path, std::string location, long long unit, long long file) {
    const auto slash = path.rfind('/');
    return {no, path.substr(slash + 1), std::move(location), unit, file, "p" + std::to_string(no), path};
}

std::vector<std::string> filenames(const std::vector<ResultRow>& rows) {
    std::vector<std::string> out;
    for (const ResultRow& r : rows) out.push_back(r.filename);
    return out;
}

TEST(Filter, DefaultsShowEverythingRenumbered) {
    const std::vector<ResultRow> results{row(4, "/a/x.txt", "行1", 1, 1), row(9, "/a/y.pdf", "2", 1, 1)};
    for (const char* ext : {"", "(すべて)"}) {
        const auto shown = filter_rows(results, ext, "", false);
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].no, 1);
        EXPECT_EQ(shown[1].no, 2);
        // Row 9 is now number 2; its preview proves it is the same row.
        EXPECT_EQ(shown[1].preview, "p9");
    }
}

TEST(Filter, ExtensionIsComparedLowerCasedAndExactly) {
    const std::vector<ResultRow> results{row(1, "/d/a.htm", "行1", 1, 1), row(2, "/d/a.html", "行1", 1, 1),
                                         row(3, "/d/REPORT.PDF", "1", 1, 1)};
    // A prefix or substring test would let a.html through here as well.
    EXPECT_EQ(filenames(filter_rows(results, ".htm", "", false)), std::vector<std::string>{"a.htm"});
    EXPECT_EQ(filenames(filter_rows(results, ".pdf", "", false)), std::vector<std::string>{"REPORT.PDF"});
}

TEST(Filter, NameLooksOnlyAtTheFileNameTrimmedAndLowerCased) {
    const std::vector<ResultRow> results{row(1, "/Report/a.pdf", "1", 1, 1),
                                         row(2, "/x/annual_report.docx", "行1", 1, 1),
                                         row(3, "/x/ｒｅｐｏｒｔ.txt", "行1", 1, 1)};
    // The ideographic space U+3000 is trimmed like the ASCII one. Row 1 has the word only in its
    // folder, so it must not match.
    EXPECT_EQ(filenames(filter_rows(results, "(すべて)", " Report\u3000", false)),
              std::vector<std::string>{"annual_report.docx"});
    // Full-width letters lower-case to full-width letters only.
    EXPECT_EQ(filenames(filter_rows(results, "", "ＲＥＰＯＲＴ", false)), std::vector<std::string>{"ｒｅｐｏｒｔ.txt"});
    EXPECT_TRUE(filter_rows(results, ".xlsx", "", false).empty());
}

TEST(Filter, OneRowPerFile) {
    const std::vector<ResultRow> results{row(1, "/d/a.txt", "行2", 3, 4), row(2, "/d/b.txt", "行7", 1, 1),
                                         row(3, "/d/a.txt", "行5", 1, 4), row(4, "", "行1", 1, 1),
                                         row(5, "/d/c.pdf", "1", 2, 2)};
    // Five rows give three: rows 1 and 3 share a path, and row 4, whose path is empty, is dropped.
    // The merged row gets the location 複数箇所 and keeps 3 as its unit count, not the sum 3 + 1.
    const auto shown = filter_rows(results, "", "", true);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], (ResultRow{1, "a.txt", "複数箇所", 3, 4, "p1", "/d/a.txt"}));
    EXPECT_EQ(shown[1], (ResultRow{2, "b.txt", "行7", 1, 1, "p2", "/d/b.txt"}));
    EXPECT_EQ(shown[2].no, 3);
    // The extension test runs before grouping: only .txt rows form groups.
    const auto txt = filter_rows(results, ".txt", "", true);
    EXPECT_EQ(filenames(txt), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(Filter, LargestFileCountWinsWithinAGroup) {
    // Rows of one path from two visits (a folder given twice) may differ.
    const std::vector<ResultRow> results{row(1, "/d/a.txt", "行1", 1, 2), row(2, "/d/a.txt", "行1", 1, 5)};
    // The larger count stands in the second row, so simply keeping the first row of the group
    // would give 2.
    EXPECT_EQ(filter_rows(results, "", "", true)[0].count_file, 5);
}

}  // namespace
}  // namespace lumerith
