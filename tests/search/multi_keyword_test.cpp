// Several keywords searched in one reading of a file give exactly what one
// search per keyword gives, merged, whichever reader reads the file.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "formats/readers.h"
#include "search/search.h"
#include "support/damaged.h"
#include "support/hits.h"
#include "support/office_builder.h"
#include "support/pdf_builder.h"
#include "support/per_keyword.h"
#include "support/single_search.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

using testing::Rows;

// One file format with the file to write, the single-keyword search to compare with, and some
// literal results. The reader string also becomes the test's name suffix, so it must be unique and
// hold only characters GoogleTest accepts in names. The numbers in expected are indexes into
// keywords.
struct MultiKeywordCase {
    const char* reader;
    const char* file_name;
    // Writes the file at the given path.
    std::function<void(const std::string&)> write;
    testing::SingleSearch search_one;
    std::vector<std::string> keywords;
    // The records that some of the keywords give, as "label:count:preview".
    std::vector<std::pair<std::size_t, Rows>> expected;
};

class MultiKeyword : public ::testing::TestWithParam<MultiKeywordCase> {};

TEST_P(MultiKeyword, OnePassEqualsOneSearchPerKeyword) {
    const MultiKeywordCase& c = GetParam();
    testing::TempDir dir;
    const std::string path = (dir.path() / c.file_name).string();
    c.write(path);

    std::vector<SearchResult> alone;
    for (std::size_t i = 0; i < c.keywords.size(); ++i) {
        SCOPED_TRACE(c.keywords[i]);
        const testing::Reported one = testing::search_capturing(c.search_one, path, c.keywords[i]);
        EXPECT_EQ(one.err, "");
        EXPECT_EQ(one.result, search_in_file(path, c.keywords[i]));
        testing::hits_of(one.result);  // the total is the sum of the counts
        alone.push_back(one.result);
    }
    for (const auto& [index, rows] : c.expected) EXPECT_EQ(testing::rows(alone.at(index)), rows) << c.keywords[index];
    for (const bool and_mode : {true, false}) {
        const CombineRule rule{true, and_mode};
        FileOutcome together = search_file(path, c.keywords, {.rule = rule});
        EXPECT_FALSE(together.failure);
        EXPECT_EQ(testing::result_of(together), testing::merge_results(alone, rule)) << (and_mode ? "AND" : "OR");
    }
}

std::vector<MultiKeywordCase> cases() {
    using namespace testing;
    return {
        {"pdf",
         "m.pdf",
         [](const std::string& path) {
             write_pdf(path, {text_page({"key and door", "key"}, {{.contents = "door note"}}),
                              text_page({"nothing here"}, {{.contents = "key in a note"}}),
                              text_page({"door door", "keykey"})});
         },
         read_pdf_units,
         {"key", "door", "note", "absent", "y"},
         {{0, {"1:2:key and door key ", "2:1:", "3:2:door door keykey "}}, {3, {}}}},
        {"docx",
         "m.docx",
         [](const std::string& path) {
             write_zip(path, docx_package(docx_paragraph("赤と青") + docx_paragraph("") + docx_paragraph("青青"),
                                          {{"word/comments.xml", docx_comments({"赤", "紫"})}}));
         },
         read_docx_units,
         {"青", "赤", "緑"},
         {{0, {"行1:1:赤と青", "行3:2:青青"}}, {1, {"行1:1:赤と青", "コメント:1: 赤紫"}}, {2, {}}}},
        {"doc",
         "m.doc",
         [](const std::string& path) {
             std::filesystem::copy_file(std::string(LUMERITH_TEST_DATA_DIR) + "/legacy/doc_comments.doc", path);
         },
         read_doc_units,
         {"鍵", "R&amp;D", "段落", "緑"},
         {{0, {"コメント:2: 最初のコメント 鍵R&amp;D の確認二行目の鍵"}}, {2, {"行2:1:二段落"}}, {3, {}}}},
        {"xlsx",
         "m.xlsx",
         [](const std::string& path) {
             write_zip(path,
                       xlsx_package({{"A",
                                      xlsx_worksheet(xlsx_row(1, xlsx_shared("A1", 0) + xlsx_shared("B1", 1)) +
                                                     xlsx_row(3, xlsx_inline("C3", "売上 原価 売上"))),
                                      xlsx_comments(xlsx_comment("B1", "原価の注記") + xlsx_comment("A2", "売上"))},
                                     {"B", xlsx_worksheet(xlsx_row(1, xlsx_shared("A1", 1)))}},
                                    {xlsx_t("売上高"), xlsx_t("原価率")}));
         },
         read_xlsx_units,
         {"売上", "原価", "なし"},
         {{0, {"A!A1:1:売上高", "A!A2 コメント:1:Sato: 売上", "A!C3:2:売上 原価 売上"}},
          {1, {"A!B1:1:原価率", "A!B1 コメント:1:Sato: 原価の注記", "A!C3:1:売上 原価 売上", "B!A1:1:原価率"}},
          {2, {}}}},
        {"pptx",
         "m.pptx",
         [](const std::string& path) {
             write_zip(path, pptx_package({{pptx_shape("赤と青") + pptx_shape("青青"), pptx_shape("赤")},
                                           {pptx_table({{"青", "緑"}})}},
                                          {{"ppt/comments/comment1.xml", pptx_comments("赤")}}));
         },
         read_pptx_units,
         {"青", "赤", "紫"},
         {{0, {"スライド1:1:赤と青", "スライド1:2:青青", "スライド2:1:青 緑"}},
          {1, {"スライド1:1:赤と青", "スライド1 ノート:1:赤 ", "コメント:1: 赤"}},
          {2, {}}}},
    };
}

// Names each test after its reader instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Readers, MultiKeyword, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<MultiKeywordCase>& info) { return info.param.reader; });

// A plain-text file read by two threads, a half each, gives exactly what one
// reading gives: the same records in the same order, lines numbered through,
// the same total; and where the halves cannot be read so (not UTF-8, no line
// end near the middle) the one reading gives it.
TEST(TextInHalves, GiveWhatOneReadingGives) {
    const auto lines = [](int n, const std::string& end, int from = 0) {
        std::string s;
        for (int i = from; i < from + n; ++i)
            s += std::to_string(i) + (i % 3 == 0 ? " 見積 " : " ") + (i % 4 == 0 ? "invoice" : "x") + end;
        return s;
    };
    const std::string long_line = "見積 " + std::string(700 * 1024, 'y') + " invoice\n";
    // The middle in the last line before a line that starts with U+FEFF, so that the second half starts with it.
    const std::string first_half = "\xEF\xBB\xBF" + lines(20, "\n") + std::string(100, 'w') + "\n";
    std::string second_half = "\xEF\xBB\xBF見積\n";
    second_half += std::string(first_half.size() - 50 - second_half.size() - 1, 'v') + "\n";
    struct Case {
        const char* name;
        std::string text;
        bool halves;  // a line end lies near the middle
    };
    const Case cases[] = {
        {"LF", lines(41, "\n"), true},
        {"CR LF", lines(41, "\r\n"), true},
        {"lone CR, then LF", lines(30, "\r") + lines(30, "\n", 30), true},
        // A byte-order mark at the start is dropped, U+FEFF at the second half's start is text.
        {"marks", first_half + second_half, true},
        {"a long line in the second half", lines(100000, "\n") + long_line + lines(10, "\n"), true},
        {"a long line over the middle", lines(10, "\n") + long_line + lines(10, "\n"), false},
        {"no line end after the middle", lines(10, "\n") + "見積 invoice" + std::string(200, 'z'), false},
        {"the last line without an end", lines(40, "\n") + "見積 invoice", true},
        {"the first keyword only before the middle, the second only after",
         std::string(200, 'a') + " 見積\n" + std::string(300, 'b') + "\n" + "invoice\n", true},
        {"not UTF-8 after the middle", lines(40, "\n") + "\x8C\xA9\x90\xCF invoice\n", true},
    };
    const std::vector<std::vector<std::string>> keyword_sets{{"見積"}, {"見積", "invoice"}, {"invoice", "見積"}};
    testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir.path() / "t.txt").string();
        std::ofstream(path, std::ios::binary).write(c.text.data(), static_cast<std::streamsize>(c.text.size()));
        EXPECT_EQ(text_halves(path, 1).has_value(), c.halves);
        EXPECT_FALSE(text_halves(path, c.text.size() + 1));  // smaller than asked
        for (const std::vector<std::string>& keywords : keyword_sets) {
            for (const bool and_mode : {true, false}) {
                // A tiny bound: records of both halves wait in scratch files too.
                for (const std::size_t bound : {std::size_t{0}, std::size_t{64}}) {
                    FileSearchOptions one{.rule = {keywords.size() > 1, and_mode}, .records_in_memory = bound};
                    FileSearchOptions two = one;
                    two.halves_from = 1;
                    FileOutcome once = search_file(path, keywords, one);
                    FileOutcome halves = search_file(path, keywords, two);
                    EXPECT_FALSE(once.failure);
                    EXPECT_FALSE(halves.failure);
                    EXPECT_EQ(testing::result_of(halves), testing::result_of(once))
                        << keywords.size() << (and_mode ? " AND " : " OR ") << bound;
                }
            }
        }
        // A cancelled search abandons the file in halves as in one reading.
        const std::atomic<bool> cancelled{true};
        FileSearchOptions stop{.cancel = &cancelled};
        stop.halves_from = 1;
        EXPECT_TRUE(search_file(path, keyword_sets[1], stop).abandoned);
    }
}

}  // namespace
}  // namespace lumerith
