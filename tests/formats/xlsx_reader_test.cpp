#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/detail/reader_checks.h"
#include "formats/detail/sheet_scanner.h"
#include "formats/detail/xml_scanner.h"
#include "formats/formats.h"
#include "formats/limits.h"
#include "formats/readers.h"
#include "search/search.h"
#include "support/damaged.h"
#include "support/hits.h"
#include "support/lean_check.h"
#include "support/office_builder.h"
#include "support/single_search.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

using testing::expect_lean_as_general;
using testing::labels;
using testing::rows;
using testing::Rows;
using testing::TempDir;
using testing::write_zip;
using testing::XLSX_MAIN_NS;
using testing::ZipEntries;

constexpr std::string_view MAIN_NS = XLSX_MAIN_NS;
constexpr std::string_view XML_DECL = testing::XML_DECLARATION;

// Short names for the workbook fixture builders, so each case reads as markup.
const auto& cell = testing::xlsx_cell;
const auto& shared = testing::xlsx_shared;
const auto& inline_text = testing::xlsx_inline;
const auto& row = testing::xlsx_row;
const auto& worksheet = testing::xlsx_worksheet;
const auto& comment = testing::xlsx_comment;
const auto& comments_part = testing::xlsx_comments;
const auto& t = testing::xlsx_t;
using testing::xlsx_package;

class XlsxSearch : public ::testing::Test {
protected:
    std::string make(const ZipEntries& entries, const std::string& name = "book.xlsx") {
        const std::string path = (dir.path() / name).string();
        write_zip(path, entries);
        return path;
    }
    // Searches and keeps the failure line (if any) in `err`.
    SearchResult search(const std::string& path, const std::string& keyword) {
        testing::Reported r = testing::search_capturing(read_xlsx_units, path, keyword);
        err = r.err;
        EXPECT_EQ(search_in_file(path, keyword), r.result) << "dispatch by extension gives the same result";
        return std::move(r.result);
    }
    TempDir dir;
    std::string err;
};

TEST_F(XlsxSearch, OnlyTextValuesAreSearched) {
    const std::string path = make(xlsx_package(
        {{"Data", worksheet(row(1, "<c r=\"A1\"><v>125</v></c>"                         // number
                                       + shared("B1", 0)                                // the text 125
                                       + cell("C1", "", "<v>4512</v>")                  // a date shown as 2012-05-11
                                       + cell("D1", "d", "<v>2012-12-01T00:00:00</v>")  // an ISO date cell
                                       + cell("E1", "str", "<f>CONCAT(\"x\",A12)</f><v>x12y</v>")  // text result
                                       + cell("F1", "str", "<f>REPT(\"12\",2)</f>")                // never calculated
                                       + cell("G1", "b", "<v>1</v>")                               // truth value
                                       + cell("H1", "", "<f>A12*1</f><v>12</v>")                   // number result
                                       + inline_text("I1", "a12b")                                 // inline string
                                       + shared("J1", 1)                                           // twice in one value
                                       + cell("K1", "e", "<f>VLOOKUP(12,A:A,2)</f><v>#N/A</v>")    // error value
                                ))}},
        {t("125"), t("12 and 12")}));

    const SearchResult r = search(path, "12");
    EXPECT_EQ(rows(r), (Rows{"Data!B1:1:125", "Data!E1:1:x12y", "Data!I1:1:a12b", "Data!J1:2:12 and 12"}));
    EXPECT_EQ(r.total, 5);
    EXPECT_EQ(rows(search(path, "#N/A")), (Rows{"Data!K1:1:#N/A"}));
    // Formula text and booleans are not values.
    for (const char* keyword : {"CONCAT", "REPT", "VLOOKUP", "TRUE", "2012-12"}) {
        EXPECT_TRUE(search(path, keyword).records.empty()) << keyword;
    }
    EXPECT_EQ(err, "");
}

TEST_F(XlsxSearch, ValueBeforeCommentAndCommentsAtTheirPlaceInTheWalk) {
    const std::string path = make(xlsx_package(
        {{"Data",
          worksheet(row(1, inline_text("C1", "見積")) + row(2, inline_text("A2", "x") + inline_text("B2", "見積書")) +
                    row(4, inline_text("B4", "見積"))),
          comments_part(comment("B2", "見積を確認") +      // on a cell with a value
                        comment("A3", "見積の欄") +        // on a row without cells
                        comment("A1", "見積 1") +          // before any cell, listed out of order
                        comment("D2", "見積なし") +        // right of the last cell of its row
                        comment("Z9", "見積の最後"))}}));  // after the last cell

    EXPECT_EQ(rows(search(path, "見積")), (Rows{
                                              "Data!A1 コメント:1:Sato: 見積 1",
                                              "Data!C1:1:見積",
                                              "Data!B2:1:見積書",
                                              "Data!B2 コメント:1:Sato: 見積を確認",
                                              "Data!D2 コメント:1:Sato: 見積なし",
                                              "Data!A3 コメント:1:Sato: 見積の欄",
                                              "Data!B4:1:見積",
                                              "Data!Z9 コメント:1:Sato: 見積の最後",
                                          }));
    // The author line is part of the comment's text.
    EXPECT_EQ(labels(search(path, "Sato")), (Rows{"Data!A1 コメント", "Data!B2 コメント", "Data!D2 コメント",
                                                  "Data!A3 コメント", "Data!Z9 コメント"}));
    EXPECT_EQ(err, "");
}

TEST_F(XlsxSearch, SheetsInWorkbookOrderHiddenIncludedChartSheetsSkipped) {
    // The sheet list, not the part names or the archive order, gives the order.
    const std::string path = make(xlsx_package({
        {"Q1 Plan", worksheet(row(1, inline_text("A1", "key"))), "", "worksheet", "", "xl/worksheets/sheet3.xml"},
        {"Chart", "<chartsheet xmlns=\"" + std::string(MAIN_NS) + "\"/>", "", "chartsheet", "",
         "xl/chartsheets/sheet1.xml"},
        {"隠し", worksheet(row(2, inline_text("B2", "key"))), "", "worksheet", "hidden", "xl/worksheets/sheet1.xml"},
        {"'A&B'!", worksheet(row(1, inline_text("C1", "key"))), "", "worksheet", "veryHidden",
         "xl/worksheets/sheet2.xml"},
    }));
    EXPECT_EQ(labels(search(path, "key")), (Rows{"Q1 Plan!A1", "隠し!B2", "'A&B'!!C1"}));
    EXPECT_EQ(err, "");
}

TEST_F(XlsxSearch, RichTextJoinsRunsAndLeavesOutReadings) {
    const std::string rich =
        "<r><rPr><b/></rPr><t>東京</t></r><r><t>都庁</t></r>"
        "<rPh sb=\"0\" eb=\"2\"><t>トウキョウ</t></rPh><phoneticPr fontId=\"1\"/>";
    const std::string path =
        make(xlsx_package({{"S",
                            worksheet(row(1, shared("A1", 0) + cell("B1", "inlineStr", "<is>" + rich + "</is>") +
                                                 shared("C1", 1) + shared("D1", 2))),
                            comments_part("<comment ref=\"E1\" authorId=\"0\"><text>" + rich + "</text></comment>")}},
                          {rich, t("ab"), t("cd")}));
    EXPECT_EQ(labels(search(path, "東京都庁")), (Rows{"S!A1", "S!B1", "S!E1 コメント"}));
    EXPECT_TRUE(search(path, "トウキョウ").records.empty());
    // Neighbouring cells are separate texts.
    EXPECT_TRUE(search(path, "bc").records.empty());
    EXPECT_EQ(err, "");
}

// Seen in real workbooks: a shared-string cell whose value is empty. It has
// no value, and the cells after it are read as usual.
TEST_F(XlsxSearch, SharedStringCellWithAnEmptyValueIsAnEmptyCell) {
    const char* const empty_cells[] = {
        "<c r=\"E2\" s=\"4\" t=\"s\"><v/></c>",
        "<c r=\"E2\" s=\"4\" t=\"s\"><v></v></c>",
        "<c r=\"E2\" s=\"4\" t=\"s\"><v> </v></c>",
        "<c r=\"E2\" s=\"4\" t=\"s\"/>",
    };
    const std::vector<std::string> strings = {t("1月"), t("売上1"), t("合計1"), t("備考")};
    for (const char* e2 : empty_cells) {
        // A line end between the rows leaves the part to the general scanner.
        for (const char* between : {"", "\r\n"}) {
            SCOPED_TRACE(std::string(e2) + (*between ? " (general scanner)" : " (lean scanner)"));
            const std::string sheet = worksheet(
                row(1, shared("A1", 0) + shared("B1", 3)) + between + row(2, shared("A2", 1) + e2 + shared("F2", 1)) +
                between + row(3, shared("A3", 2)) + between + row(4, inline_text("A4", "4行目の1")));
            const std::string path = make(xlsx_package(
                {{"S", sheet, comments_part(comment("E2", "空欄1"))}, {"T", worksheet(row(1, shared("A1", 0)))}},
                strings));
            const SearchResult r = search(path, "1");
            EXPECT_EQ(labels(r), (Rows{"S!A1", "S!A2", "S!E2 コメント", "S!F2", "S!A3", "S!A4", "T!A1"}));
            EXPECT_EQ(r.total, 7);
            EXPECT_EQ(err, "");
        }
    }
}

TEST_F(XlsxSearch, CellsWithoutReferencesFollowThePreviousCell) {
    const std::string path = make(xlsx_package(
        {{"S", worksheet("<row>" + inline_text("", "k") + "<c/>" + inline_text("", "k") + "</row>"  // A1, C1
                         + "<row>" + inline_text("", "k") + "</row>"                                // A2
                         + row(5, "<c s=\"1\"/>" + inline_text("", "k") + inline_text("E5", "k") +
                                      inline_text("", "k"))                 // B5, E5, F5
                         + "<row>" + inline_text("", "k") + "</row>")}}));  // A6
    EXPECT_EQ(labels(search(path, "k")), (Rows{"S!A1", "S!C1", "S!A2", "S!B5", "S!E5", "S!F5", "S!A6"}));
    EXPECT_EQ(err, "");
}

TEST_F(XlsxSearch, EscapedCharactersAreDecoded) {
    const std::string path =
        make(xlsx_package({{"S", worksheet(row(1, shared("A1", 0) + shared("B1", 1) + shared("C1", 2) +
                                                      cell("D1", "str", "<v>改_x000D_\n行</v>")))}},
                          {t("B_x0041_C"), t("x_x005F_x0041_y"), t("_xD83D__xDE00_ ok _xD800_")}));
    EXPECT_EQ(labels(search(path, "BAC")), (Rows{"S!A1"}));
    EXPECT_EQ(labels(search(path, "x_x0041_y")), (Rows{"S!B1"}));   // a literal "_x0041_"
    EXPECT_EQ(labels(search(path, "\U0001F600")), (Rows{"S!C1"}));  // a surrogate pair
    EXPECT_EQ(labels(search(path, "_xD800_")), (Rows{"S!C1"}));     // a lone surrogate stays as written
    EXPECT_EQ(rows(search(path, "改")), (Rows{"S!D1:1:改 行"}));    // CR LF, one white-space run
    EXPECT_EQ(err, "");
}

// A sheet part the lean sheet scanner leaves to the general scanner part way
// through (a character reference with many leading zeros, a CDATA section, a
// carriage return): the cells read before that point are neither lost nor
// given twice.
TEST_F(XlsxSearch, SheetsLeftToTheGeneralScannerPartWayGiveEachCellOnce) {
    const std::string before = row(1, inline_text("A1", "k 1") + inline_text("B1", "k 2"));
    const std::string after = row(3, inline_text("A3", "k 4"));
    for (const std::string& middle :
         {cell("A2", "str", "<v>k &amp; &#0000000051;</v>"),
          cell("A2", "inlineStr", "<is><t><![CDATA[k <3>]]></t></is>"), cell("A2", "str", "<v>k\r\n3</v>")}) {
        const std::string path = make(xlsx_package({{"S", worksheet(before + row(2, middle) + after)}}));
        EXPECT_EQ(labels(search(path, "k")), (Rows{"S!A1", "S!B1", "S!A2", "S!A3"})) << middle;
        EXPECT_EQ(err, "");
    }
}

// The lean scanner against the general one, part by part, whole and cut into
// small chunks: the same cells, and where it gives up, the same cells so far.
TEST(SheetScanner, ReadsTheCellsTheGeneralScannerReads) {
    const std::string head =
        std::string(XML_DECL) + "<worksheet xmlns=\"" + std::string(MAIN_NS) + "\" xmlns:x14ac=\"urn:x\"><sheetData>";
    const std::string tail = "</sheetData></worksheet>";
    struct Case {
        std::string body;
        bool lean_reads_all;
    };
    const Case cases[] = {
        {"<row r=\"1\" x14ac:dyDescent=\"0.25\"><c r=\"A1\" t=\"s\"><v>3</v></c><c r=\"B1\" t=\"inlineStr\">"
         "<is><t>検索</t><r><t> run</t></r><rPh><t>よみ</t></rPh></is></c><c r=\"C1\" t=\"str\"><f>A1</f>"
         "<v>x_x000D_</v></c><c r=\"D1\"><v>12</v></c></row><row><c t='e'><v>#N/A</v></c><c/></row>",
         true},
        {"<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><!-- note --><?pi x?></row>", true},
        {"<row r=\"3\"><c r=\"A3\" t=\"s\"><v>1</v></c><c r=\"B3\" t=\"str\"><v>a &amp; b</v></c>"
         "<c r=\"C3\" t=\"inlineStr\"><is><t>&lt;&#x41;&#66;&quot;&apos;&gt;&#x1F600;</t></is></c></row>",
         true},
        // References the general scanner refuses, or reads but the lean one leaves to it.
        {"<row r=\"3\"><c r=\"A3\" t=\"s\"><v>1</v></c><c r=\"B3\" t=\"str\"><v>a &nbsp; b</v></c></row>", false},
        {"<row r=\"3\"><c r=\"A3\" t=\"s\"><v>1</v></c><c r=\"B3\" t=\"str\"><v>&#0;</v></c></row>", false},
        {"<row r=\"3\"><c r=\"A3\" t=\"s\"><v>1</v></c><c r=\"B3\" t=\"str\"><v>&#0000000051;</v></c></row>", false},
        {"<row r=\"3\"><c r=\"A3\" t=\"s\"><v>1</v></c><c r=\"B3\" t=\"str\"><v>a &amp b</v></c></row>", false},
        {"<row r=\"4\"><c r=\"A4\" t=\"s\"><v>1</v></c><c r=\"B4\" r=\"C4\"/></row>", false},  // XML error
        {"<row r=\"5\"><c r=\"A5\" t=\"s\"><v>1</v></c></row><row r=\"6\"><c></row>", false},  // XML error
        {"<row r=\"7\"><c r=\"ZZZZ7\" t=\"s\"><v>1</v></c></row>", true},  // the walker's own failure
        {"<row r=\"8\"><c r=\"A8\" t=\"s\"><v>99</v></c></row>", true},    // a missing shared string
        // Shared-string cells without a value: empty cells, the row goes on.
        {"<row r=\"9\"><c r=\"A9\" t=\"s\"><v>1</v></c><c r=\"E9\" s=\"4\" t=\"s\"><v/></c>"
         "<c r=\"F9\" t=\"s\"><v></v></c><c r=\"G9\" t=\"s\"><v> </v></c><c r=\"H9\" t=\"s\"/>"
         "<c r=\"I9\" t=\"s\"><v>2</v></c></row>",
         true},
        {"<row r=\"10\"><c r=\"A10\" t=\"s\"><v>x</v></c></row>", true},  // an index that is no number
    };
    for (const Case& c : cases) expect_lean_as_general(read_sheet_cells, head + c.body + tail, c.lean_reads_all);
}

// The shared strings read by the lean scanner and by the general one: the
// same strings, rich runs joined and phonetic guides left out, references and
// escapes decoded; where the lean one gives up, the strings so far.
TEST(SheetScanner, ReadsTheSharedStringsTheGeneralScannerReads) {
    const std::string head = std::string(XML_DECL) + "<sst xmlns=\"" + std::string(MAIN_NS) + "\" count=\"9\">";
    struct Case {
        std::string body;
        bool lean_reads_all;
    };
    const Case cases[] = {
        {"<si><t>検索</t></si><si><r><rPr><b/><sz val=\"11\"/></rPr><t>a</t></r><r><t xml:space=\"preserve\"> b </t>"
         "</r><rPh sb=\"0\" eb=\"1\"><t>よみ</t></rPh><phoneticPr fontId=\"1\"/></si><si><t/></si><si></si>"
         "<si><t>x_x000D_y &amp; &lt;z&gt; &#x1F600;_xD83D__xDE00_</t></si><!-- c --><si><t>\n 改\n</t></si>",
         true},
        {"<si><t>a</t></si><si><t><![CDATA[<b>]]></t></si>", false},
        {"<si><t>a</t></si><si><t>b\r\nc</t></si>", false},
        {"<si><t>a</t></si><si><t>&nbsp;</t></si>", false},
        {"<si><t>a</t></si><si><t>b</x></si>", false},         // XML error
        {"<si><t>a</t></si><si><t>\xE6\x97</t></si>", false},  // invalid UTF-8
    };
    for (const Case& c : cases)
        expect_lean_as_general(read_shared_string_items, head + c.body + "</sst>", c.lean_reads_all);
    const SheetCellsRead first = read_shared_string_items(head + cases[0].body + "</sst>", 7, true);
    EXPECT_EQ(first.cells,
              (std::vector<std::string>{"検索", "a b ", "", "", "x\ry & <z> \U0001F600\U0001F600", "\n 改\n"}));
    // Another root is the walker's failure, the same from both.
    const std::string other = std::string(XML_DECL) + "<sheet><si><t>a</t></si></sheet>";
    EXPECT_EQ(read_shared_string_items(other, 7, true).error, read_shared_string_items(other, 7, false).error);
    EXPECT_NE(read_shared_string_items(other, 7, true).error, "");
}

// Strings packed into blocks: items that cross from one block into the
// next, and items larger than a block, come out whole.
TEST(SheetScanner, SharedStringsLargerThanABlockStayWhole) {
    std::vector<std::string> expected;
    std::string body;
    for (int i = 0; i < 120; ++i) {
        std::string s = std::to_string(i) + std::string(20000 + i, static_cast<char>('a' + i % 26));
        if (i == 60) s = std::string(3 << 20, 'z') + "_x0041_";  // several blocks, one item
        // Written as several runs, so that the item grows piece by piece.
        body += "<si><r><t>" + s.substr(0, s.size() / 2) + "</t></r><r><t>" + s.substr(s.size() / 2) + "</t></r></si>";
        expected.push_back(i == 60 ? std::string(3 << 20, 'z') + "A" : s);
    }
    const std::string part = std::string(XML_DECL) + "<sst>" + body + "</sst>";
    const SheetCellsRead general = read_shared_string_items(part, part.size(), false);
    EXPECT_EQ(general.error, "");
    EXPECT_TRUE(general.cells == expected);
    // The lean scanner leaves a text run this long to the general one. Runs
    // that straddle chunks of several sizes, and go on past the first bytes of
    // the next chunk, read the same.
    for (const std::size_t chunk : {part.size(), std::size_t{5000}, std::size_t{65536}}) {
        const SheetCellsRead lean = read_shared_string_items(part, chunk, true);
        ASSERT_LE(lean.cells.size(), expected.size());
        EXPECT_EQ(lean.cells.size(), 60u) << chunk;
        EXPECT_TRUE(std::equal(lean.cells.begin(), lean.cells.end(), expected.begin())) << chunk;
    }
}

// The lean scanner reads a chunk in place until it has given need_more; a
// chunk fed before that (the one before it not read through, a token that
// straddles them still joined in part) must not be lost.
TEST(SheetScanner, ChunksFedBeforeTheLastIsReadThroughAreKept) {
    const std::string part = std::string(XML_DECL) +
                             "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\">"
                             "<is><t>" +
                             std::string(9000, 'k') +
                             "</t></is></c><c r=\"B1\"><v>7</v></c></row>"
                             "</sheetData></worksheet>";
    // Fed at the cuts; only the first piece is read before the next comes.
    auto events = [&](auto& scanner, const std::vector<std::size_t>& cuts) {
        std::vector<std::string> out;
        auto drain = [&] {
            for (XmlScanner::Event e;
                 (e = scanner.next()) != XmlScanner::Event::need_more && e != XmlScanner::Event::done;) {
                if (e == XmlScanner::Event::text)
                    out.push_back("text " + std::string(scanner.text()));
                else
                    out.push_back(std::to_string(static_cast<int>(e)) + " " + std::string(scanner.name()));
            }
        };
        std::size_t at = 0;
        for (const std::size_t cut : cuts) {
            scanner.feed(std::string_view(part).substr(at, cut - at));
            if (at == 0) drain();
            at = cut;
        }
        scanner.feed(std::string_view(part).substr(at));
        scanner.finish();
        drain();
        return out;
    };
    // Cuts inside the long text (joined beyond its first bytes) and inside a tag.
    const std::vector<std::vector<std::size_t>> cases{{120}, {120, 7001}, {part.size() - 40}, {120, part.size() - 39}};
    for (const std::vector<std::size_t>& cuts : cases) {
        SheetScanner lean;
        XmlScanner general;
        const std::vector<std::string> expected = events(general, cuts);
        EXPECT_EQ(events(lean, cuts), expected) << cuts.back();
        EXPECT_GT(expected.size(), 10u);
    }
}

// Where the lean scanner leaves a part to the general one, its reading ends
// there for good: done, and left_to_general() says so; more input and
// another finish change neither. A part it reads to its end is not left.
TEST(SheetScanner, APartLeftToTheGeneralScannerStaysLeft) {
    const std::string head = std::string(XML_DECL) + "<worksheet><sheetData><row r=\"1\">";
    const std::string tail = "</row></sheetData></worksheet>";
    const struct {
        const char* name;
        std::string part;
    } cases[] = {
        {"CDATA", head + "<c r=\"A1\" t=\"inlineStr\"><is><t><![CDATA[x]]></t></is></c>" + tail},
        {"carriage return", head + "<c r=\"A1\" t=\"str\"><v>a\rb</v></c>" + tail},
        {"reference", head + "<c r=\"A1\" t=\"str\"><v>&nbsp;</v></c>" + tail},
        {"attribute value", head + "<c r=\"A&amp;1\"/>" + tail},
        {"mismatched end tag", head + "<c r=\"A1\"></v>" + tail},
        {"open at the end", head},
        {"UTF-16", std::string("\xFF\xFE<\0w\0", 6)},
    };
    auto read_to_done = [](SheetScanner& s) {
        XmlScanner::Event e;
        while ((e = s.next()) != XmlScanner::Event::done) ASSERT_NE(e, XmlScanner::Event::need_more);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SheetScanner s;
        s.feed(c.part);
        s.finish();
        read_to_done(s);
        EXPECT_TRUE(s.left_to_general());
        s.feed(tail);
        s.finish();
        EXPECT_EQ(s.next(), XmlScanner::Event::done);
        EXPECT_TRUE(s.left_to_general());
    }
    const std::string part = head + "<c r=\"A1\"><v>1</v></c>" + tail;
    SheetScanner plain;
    plain.feed(part);
    plain.finish();
    read_to_done(plain);
    EXPECT_FALSE(plain.left_to_general());
}

// An element whose content is skipped gives its start and its end, and
// nothing of what lies between, in whatever pieces the part comes; the
// events around it are as without the skip.
TEST(SheetScanner, SkippedContentGivesNoEvents) {
    const std::string part =
        std::string(XML_DECL) + "<a><s x=\"1\"><b><c/>t</b>u<s/></s><s/><d>v</d><s><e></e></s></a>";
    for (const std::size_t chunk : {part.size(), std::size_t{1}, std::size_t{5}}) {
        SheetScanner s;
        std::vector<std::string> events;
        auto drain = [&] {
            for (XmlScanner::Event e; (e = s.next()) != XmlScanner::Event::need_more && e != XmlScanner::Event::done;) {
                const bool start = e == XmlScanner::Event::start;
                events.push_back(start                         ? "<" + std::string(s.name())
                                 : e == XmlScanner::Event::end ? "/" + std::string(s.name())
                                                               : std::string(s.text()));
                if (start && s.name() == "s") s.skip_children();
            }
        };
        for (std::size_t at = 0; at < part.size(); at += chunk) {
            s.feed(std::string_view(part).substr(at, chunk));
            drain();
        }
        s.finish();
        drain();
        EXPECT_FALSE(s.left_to_general());
        EXPECT_EQ(events, (std::vector<std::string>{"<a", "<s", "/s", "<s", "/s", "<d", "v", "/d", "<s", "/s", "/a"}))
            << chunk;
    }
}

TEST_F(XlsxSearch, PrefixedMarkupAndRelativeTargets) {
    // Same content with every element prefixed, as some writers do.
    std::string sheet = std::string(XML_DECL) + "<x:worksheet xmlns:x=\"" + std::string(MAIN_NS) +
                        "\"><x:sheetData><x:row r=\"3\"><x:c r=\"B3\" t=\"s\"><x:v>0</x:v></x:c>"
                        "<x:c r=\"C3\" t=\"inlineStr\"><x:is><x:t>値</x:t></x:is></x:c></x:row></x:sheetData>"
                        "</x:worksheet>";
    ZipEntries e = xlsx_package({{"P", sheet}}, {t("値")});
    EXPECT_EQ(labels(search(make(e), "値")), (Rows{"P!B3", "P!C3"}));
    EXPECT_EQ(err, "");
}

TEST_F(XlsxSearch, NotAWorkbookGivesNothingAndAReport) {
    const std::string plain = dir.create("plain.xlsx", "just text, keyword");
    const std::string empty = dir.create("empty.xlsx");
    const std::string word = make(testing::docx_package(testing::docx_paragraph("keyword")), "word.xlsx");
    const std::string bare = make({{"xl/other.xml", "<a>keyword</a>"}}, "bare.xlsx");
    for (const std::string& path : {plain, empty, word, bare}) {
        const SearchResult r = search(path, "keyword");
        EXPECT_TRUE(r.records.empty()) << path;
        EXPECT_EQ(r.total, 0) << path;
        EXPECT_NE(err, "") << path;
    }
}

TEST_F(XlsxSearch, FailureKeepsWhatWasWalkedBefore) {
    const std::string good = worksheet(row(1, inline_text("A1", "hit")));
    struct Case {
        const char* what;
        ZipEntries entries;
        Rows expected;
    } cases[] = {
        {"damaged second sheet",
         xlsx_package({{"One", good},
                       {"Two", worksheet(row(1, inline_text("A1", "hit")) + row(2, "<c r=\"A2\"><v>1</c>"))},
                       {"Three", good}}),
         {"One!A1", "Two!A1"}},
        {"truncated second sheet",
         [&] {
             const std::string two = worksheet(row(1, inline_text("B1", "hit")));
             return xlsx_package({{"One", good}, {"Two", two.substr(0, two.find("</sheetData>"))}});
         }(),
         {"One!A1", "Two!B1"}},
        {"missing second sheet part",
         [&] {
             ZipEntries e = xlsx_package({{"One", good}, {"Two", good}});
             std::erase_if(e, [](const auto& p) { return p.first == "xl/worksheets/sheet2.xml"; });
             return e;
         }(),
         {"One!A1"}},
        {"shared string index out of range",
         xlsx_package({{"One", worksheet(row(1, shared("A1", 0) + shared("B1", 5) + shared("C1", 0)))}}, {t("hit")}),
         {"One!A1"}},
        {"shared string index not a number",
         xlsx_package({{"One", worksheet(row(1, shared("A1", 0) + cell("B1", "s", "<v>x1</v>") + shared("C1", 0)))}},
                      {t("hit")}),
         {"One!A1"}},
        {"negative shared string index",
         xlsx_package({{"One", worksheet(row(1, shared("A1", 0) + cell("B1", "s", "<v>-1</v>") + shared("C1", 0)))}},
                      {t("hit")}),
         {"One!A1"}},
        {"invalid cell reference",
         xlsx_package({{"One", good}, {"Two", worksheet(row(1, inline_text("A1", "hit") + inline_text("1A", "hit")))}}),
         {"One!A1", "Two!A1"}},
        {"cells out of order before the damage come in order",
         xlsx_package({{"One", worksheet(row(2, inline_text("A2", "hit")) + row(1, inline_text("A1", "hit")) +
                                         row(3, "<c r=\"A3\"><v>1</c>"))}}),
         {"One!A1", "One!A2"}},
        {"damaged comments part",
         xlsx_package({{"One", good}, {"Two", good, "<comments><commentList>"}}), {"One!A1"}},
        {"damaged shared strings",
         [&] {
             ZipEntries e = xlsx_package({{"One", good}}, {t("x")});
             for (auto& [name, bytes] : e)
                 if (name == "xl/sharedStrings.xml") bytes = "<sst><si><t>x</si></sst>";
             return e;
         }(),
         {}},
    };
    for (const Case& c : cases) {
        const SearchResult r = search(make(c.entries), "hit");
        EXPECT_EQ(labels(r), c.expected) << c.what;
        EXPECT_EQ(r.total, static_cast<long long>(c.expected.size())) << c.what;
        EXPECT_NE(err, "") << c.what;
    }
}

TEST_F(XlsxSearch, CellsStoredOutOfOrderComeInRowThenColumnOrder) {
    const std::string path = make(xlsx_package(
        {{"S",
          worksheet(row(3, inline_text("C3", "k C3") + inline_text("A3", "k A3")) + row(1, inline_text("B1", "k B1")) +
                    row(2, shared("A2", 0)) +
                    row(4, inline_text("C4", "k C4") + inline_text("", "k D4") + inline_text("B4", "k B4"))),
          comments_part(comment("B3", "k") + comment("A1", "k") + comment("Z9", "k"))},
         {"T", worksheet(row(1, inline_text("A1", "k T")))}},
        {t("k A2")}));
    EXPECT_EQ(labels(search(path, "k")), (Rows{"S!A1 コメント", "S!B1", "S!A2", "S!A3", "S!B3 コメント", "S!C3", "S!B4",
                                               "S!C4", "S!D4", "S!Z9 コメント", "T!A1"}));
    EXPECT_EQ(rows(search(path, "C3")), (Rows{"S!C3:1:k C3"}));
    EXPECT_EQ(err, "");
}

TEST_F(XlsxSearch, SheetsWithMoreTextThanIsHeldAreCheckedForOrderFirst) {
    // Cells of 1 MB each, more of them than a sheet is held for.
    const std::string filler(MIB, 'x');
    const int cells = static_cast<int>(MAX_HELD_UNIT_BYTES / MIB) + 2;
    Rows in_order;
    for (int r = 1; r <= cells; ++r) in_order.push_back("S!A" + std::to_string(r));
    auto sheet = [&](bool reversed, std::string_view damage) {
        std::string rows_xml;
        for (int i = 1; i <= cells; ++i) {
            const int r = reversed ? cells + 1 - i : i;
            rows_xml += row(r, inline_text("A" + std::to_string(r), "鍵" + filler));
        }
        return make(xlsx_package({{"S", worksheet(rows_xml + std::string(damage))}}));
    };
    const testing::Reported reversed = testing::search_capturing(read_xlsx_units, sheet(true, ""), "鍵");
    EXPECT_EQ(labels(reversed.result), in_order);
    EXPECT_EQ(reversed.err, "");
    // A failure keeps the cells read before it, in order.
    const std::string damage = "<row r=\"99\"><c r=\"!\"/></row>";
    for (const bool reverse : {true, false}) {
        const testing::Reported r = testing::search_capturing(read_xlsx_units, sheet(reverse, damage), "鍵");
        EXPECT_EQ(labels(r.result), in_order) << reverse;
        testing::expect_reported(r);
    }
}

TEST_F(XlsxSearch, SharedStringsPastTheirLimitMakeTheFileUnreadable) {
    const std::string sheet = worksheet(row(1, shared("A1", 0)));
    // A table that expands like a compression bomb.
    std::vector<std::string> many(300000, t("x"));
    many[0] = t("鍵");
    testing::Reported r = testing::search_capturing(read_xlsx_units, make(xlsx_package({{"S", sheet}}, many)), "鍵");
    EXPECT_EQ(r.result, SearchResult{});
    testing::expect_reported(r);
    EXPECT_NE(r.err.find("compression bomb"), std::string::npos) << r.err;

    // A table holding more text than its limit.
    const std::vector<std::string> large(MAX_SHARED_STRINGS_BYTES / MIB + 1, t("鍵" + std::string(MIB, 'x')));
    const std::string path = (dir.path() / "large.xlsx").string();
    write_zip(path, xlsx_package({{"S", sheet}}, large), /*stored=*/true);
    r = testing::search_capturing(read_xlsx_units, path, "鍵");
    EXPECT_EQ(r.result, SearchResult{});
    testing::expect_reported(r);
    EXPECT_NE(r.err.find("shared strings are too large"), std::string::npos) << r.err;
}

// A workbook saved by a real spreadsheet program (converted from a hand-written
// flat spreadsheet): Japanese text in shared strings split into runs, the number
// 125, a formula whose stored result is text, a date, and comments on a cell with
// a value and on an empty cell that has no cell element.
TEST_F(XlsxSearch, RealWorkbook) {
    const std::string path = std::string(LUMERITH_TEST_DATA_DIR) + "/real_ja.xlsx";
    EXPECT_EQ(rows(search(path, "りんご")), (Rows{"売上!A2:1:りんご", "売上!C2:1:りんごジュース"}));
    // The formula A2&"ジュース" itself also holds the keyword: only its result counts.
    EXPECT_EQ(rows(search(path, "ジュース")), (Rows{"売上!C2:1:りんごジュース"}));
    EXPECT_EQ(rows(search(path, "125")), (Rows{"Q1 Plan!B1:1:計画 125 計画"}));
    EXPECT_EQ(rows(search(path, "計画")), (Rows{"Q1 Plan!A1:1:第1四半期の計画", "Q1 Plan!B1:2:計画 125 計画"}));
    EXPECT_EQ(labels(search(path, "価格")), (Rows{"売上!B1", "売上!B3 コメント"}));
    EXPECT_EQ(labels(search(path, "の")), (Rows{"売上!A3 コメント", "Q1 Plan!A1"}));
    EXPECT_TRUE(search(path, "2012").records.empty());
    EXPECT_EQ(err, "");
}

}  // namespace
}  // namespace lumerith
