#include <gtest/gtest.h>

#include "search/search.h"
#include "support/hits.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

using testing::labels;
using testing::TempDir;

SearchResult search_text(const std::string& bytes, const std::string& keyword, const char* name = "a.txt") {
    TempDir dir;
    return search_in_file(dir.create(name, bytes), keyword);
}

TEST(TextFiles, OneRecordPerLineThatHoldsTheKeyword) {
    const SearchResult r = search_text("KEY one\nnothing\nKEY KEY KEY\n", "KEY");
    EXPECT_EQ(labels(r), (std::vector<std::string>{"行1", "行3"}));
    EXPECT_EQ(r.records[1].count, 3);
    EXPECT_EQ(r.total, 4);
    // An empty line still takes a number.
    EXPECT_EQ(labels(search_text("KEY\n\nx\nKEY", "KEY")), (std::vector<std::string>{"行1", "行4"}));
}

TEST(TextFiles, ThreeKindsOfLineEndAndNothingElse) {
    // CR LF is one end; lone CR and lone LF one each; FF, VT, NEL, LS and PS end nothing.
    const SearchResult r = search_text("a\r\nb\rc\nKEY\f\v\u0085\u2028\u2029KEY\r\nKEY", "KEY");
    EXPECT_EQ(labels(r), (std::vector<std::string>{"行4", "行5"}));
    EXPECT_EQ(r.records[0].count, 2);
}

TEST(TextFiles, PreviewShowsTheLineEndAsOneSpace) {
    EXPECT_EQ(search_text("xx KEY\r\nlast KEY", "KEY").records[0].preview, "xx KEY ");
    EXPECT_EQ(search_text("xx KEY\r\nlast KEY", "KEY").records[1].preview, "last KEY");
    EXPECT_EQ(search_text("xx KEY\rnext", "KEY").records[0].preview, "xx KEY ");
}

TEST(TextFiles, ByteOrderMarkIsNotText) {
    const SearchResult r = search_text("\xEF\xBB\xBFKEY at start", "KEY");
    ASSERT_EQ(r.records.size(), 1u);
    EXPECT_EQ(r.records[0].preview, "KEY at start");
    EXPECT_TRUE(search_text("\xEF\xBB\xBF", "\xEF\xBB\xBF").records.empty());
}

TEST(TextFiles, Cp932WhenTheBytesAreNotUtf8) {
    // 見積書 in code page 932, on line 2.
    const SearchResult r = search_text("first\r\n\x8c\xa9\x90\xcf\x8f\x91\r\n", "見積");
    EXPECT_EQ(labels(r), (std::vector<std::string>{"行2"}));
    EXPECT_EQ(r.records[0].preview, "見積書 ");
    // Valid UTF-8 but for one stray byte: the whole file is read as cp932, so the
    // UTF-8 Japanese becomes other characters and is not found.
    EXPECT_TRUE(search_text("見積\n\xFF", "見積").records.empty());
}

TEST(TextFiles, ExtensionsDecideTheReader) {
    EXPECT_EQ(search_text("KEY", "KEY", "UPPER.TXT").total, 1);
    EXPECT_EQ(search_text("<a title=\"KEY\">x</a>", "KEY", "page.html").total, 1);  // markup is text
    EXPECT_EQ(search_text("&#75;EY", "KEY", "page.htm").total, 0);  // references are not decoded
    for (const char* name : {".csv", "old.doc", "old.xls", "noext", "a.json"})
        EXPECT_EQ(search_text("KEY", "KEY", name).total, 0) << name;
}

TEST(TextFiles, MissingFileGivesNothingAndPrintsNothing) {
    ::testing::internal::CaptureStderr();
    const SearchResult r = search_in_file("/nonexistent/folder/a.txt", "KEY");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(r.total, 0);
}

}  // namespace
}  // namespace lumerith
