/*
 * Builds small spreadsheet packages from XML strings, writes them as zip files into a temporary
 * folder and checks which records a keyword search returns. The string helpers nest from cell to
 * row to worksheet, and xlsx_package ties the sheets together with relationships and an optional
 * shared string table. The fixture's search captures stderr in err, then repeats the search
 * through the dispatch by file extension and expects an equal result. Tests compare records
 * flattened to strings; err has to be empty for sound packages and filled for failing ones. Since
 * each search overwrites err, it has to be checked before the next one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/search.h"
#include "support/office_builder.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

using testing::TempDir;
using testing::write_zip;
using testing::xml_escape;
using testing::ZipEntries;
using Rows = std::vector<std::string>;

// The prefixed test binds this same namespace to x instead of making it the default.
constexpr std::string_view MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view XML_DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// ---- workbook fixtures, written from XML strings ----

// A cell: <c r="ref" t="type">inner</c>; no r attribute when ref is empty.
std::string cell(std::string_view ref, std::string_view type, std::string_view inner) {
    // The inner part goes in unescaped, so callers can pass markup such as a formula next to its
    // value; plain text has to be escaped before it gets here. Without a type the cell has no t
    // attribute, which SpreadsheetML reads as a number.
    std::string x = "<c";
    if (!ref.empty()) x += " r=\"" + std::string(ref) + "\"";
    if (!type.empty()) x += " t=\"" + std::string(type) + "\"";
    return x + ">" + std::string(inner) + "</c>";
}
// The index counts from 0 into the strings given to xlsx_package, so shared("B1", 0) shows the
// first one.
std::string shared(std::string_view ref, int index) { return cell(ref, "s", "<v>" + std::to_string(index) + "</v>"); }
// The text sits in the cell itself, so such cells also work in a package without a shared string
// table.
std::string inline_text(std::string_view ref, std::string_view text) {
    return cell(ref, "inlineStr", "<is><t>" + xml_escape(text) + "</t></is>");
}
std::string row(int r, std::string_view cells) {
    return "<row r=\"" + std::to_string(r) + "\">" + std::string(cells) + "</row>";
}

// A worksheet part around the inner XML of its sheetData.
std::string worksheet(std::string_view rows) {
    // The elements around the data hold nothing to find and have to be passed over. The truncation
    // case in FailureKeepsWhatWasWalkedBefore searches for the sheetData end tag as spelled here,
    // so the two have to change together.
    return std::string(XML_DECL) + "<worksheet xmlns=\"" + std::string(MAIN_NS) +
           "\"><dimension ref=\"A1\"/><sheetViews/><sheetData>" + std::string(rows) +
           "</sheetData><pageMargins/></worksheet>";
}

// A comment whose body is an author run (as spreadsheet programs write it) and the text.
std::string comment(std::string_view ref, std::string_view text) {
    // The second run begins with a line feed, which previews show as a blank: the text "見積 1"
    // comes out as "Sato: 見積 1".
    return "<comment ref=\"" + std::string(ref) + "\" authorId=\"0\"><text><r><rPr><b/></rPr><t>Sato:</t></r>"
           "<r><t xml:space=\"preserve\">\n" + xml_escape(text) + "</t></r></text></comment>";
}
std::string comments_part(std::string_view comments) {
    return std::string(XML_DECL) + "<comments xmlns=\"" + std::string(MAIN_NS) +
           "\"><authors><author>Sato</author></authors><commentList>" + std::string(comments) +
           "</commentList></comments>";
}

// Tests fill this by position, so a new field belongs at the end; one put in between would shift
// the values after it.
struct SheetSpec {
    std::string name{};
    std::string xml{};                // the sheet part
    std::string comments{};           // the comments part; none when empty
    std::string type{"worksheet"};    // relationship type suffix
    std::string state{};              // "hidden", "veryHidden"
    // A name given here has to begin with "xl/", because xlsx_package cuts three characters off to
    // get the relationship target.
    std::string part{};               // the part's name; xl/worksheets/sheetN.xml by position when empty
};

// A complete workbook package. `strings` are the inner XML of the shared
// strings' <si> elements; the table is left out when there are none.
ZipEntries xlsx_package(const std::vector<SheetSpec>& sheets, const std::vector<std::string>& strings = {}) {
    std::string workbook = std::string(XML_DECL) + "<workbook xmlns=\"" + std::string(MAIN_NS) +
                           "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                           "<bookViews/><sheets>";
    // Each entry is an id, a type suffix and a target. They are collected during the loop and
    // written afterwards, once the shared strings and styles entries have joined them.
    std::vector<std::vector<std::string>> rels;
    ZipEntries parts;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const SheetSpec& s = sheets[i];
        // The position counted from 1 links everything about a sheet: the second one gets rIdS2,
        // sheetId 2, xl/comments2.xml and, by default, xl/worksheets/sheet2.xml.
        const std::string id = "rIdS" + std::to_string(i + 1);
        const std::string part =
            s.part.empty() ? "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml" : s.part;
        workbook += "<sheet name=\"" + xml_escape(s.name) + "\" sheetId=\"" + std::to_string(i + 1) + "\"" +
                    (s.state.empty() ? "" : " state=\"" + s.state + "\"") + " r:id=\"" + id + "\"/>";
        // Targets are relative to the folder of the workbook part: "xl/worksheets/sheet1.xml"
        // becomes "worksheets/sheet1.xml".
        rels.push_back({id, s.type, part.substr(3)});
        parts.emplace_back(part, s.xml);
        if (!s.comments.empty()) {
            const std::string comments = "xl/comments" + std::to_string(i + 1) + ".xml";
            const std::string file = part.substr(part.rfind('/') + 1);
            // A part's relationships live in a _rels folder beside it: "xl/worksheets/sheet1.xml"
            // gets "xl/worksheets/_rels/sheet1.xml.rels", and its comments target is
            // "../comments1.xml". The drawing named next to it is not put in the package, so a
            // reader that insisted on opening it would break the tests that expect an empty err.
            parts.emplace_back(part.substr(0, part.rfind('/')) + "/_rels/" + file + ".rels",
                               testing::part_rels({{"rIdC", "comments", "../" + comments.substr(3)},
                                                   {"rIdV", "vmlDrawing", "../drawings/vml.vml"}}));
            parts.emplace_back(comments, s.comments);
        }
    }
    workbook += "</sheets><calcPr calcId=\"0\"/></workbook>";
    ZipEntries e{{"_rels/.rels", testing::package_rels("xl/workbook.xml")}, {"xl/workbook.xml", workbook}};
    // Table and relationship are added together, so a package without strings doesn't refer to a
    // table either.
    if (!strings.empty()) {
        rels.push_back({"rIdSST", "sharedStrings", "sharedStrings.xml"});
        std::string sst = std::string(XML_DECL) + "<sst xmlns=\"" + std::string(MAIN_NS) + "\" count=\"" +
                          std::to_string(strings.size()) + "\">";
        for (const std::string& si : strings) sst += "<si>" + si + "</si>";
        e.emplace_back("xl/sharedStrings.xml", sst + "</sst>");
    }
    // Only the relationship is written, without a styles part, so the search has to work without
    // reading styles.
    rels.push_back({"rIdStyles", "styles", "styles.xml"});
    e.emplace_back("xl/_rels/workbook.xml.rels", testing::part_rels(rels));
    e.insert(e.end(), parts.begin(), parts.end());
    return e;
}

std::string t(std::string_view text) { return "<t>" + xml_escape(text) + "</t>"; }

// Records as "label:count:preview".
Rows rows(const SearchResult& r) {
    // Two matches in J1 of the sheet Data give "Data!J1:2:12 and 12", so one comparison covers
    // place, count and preview.
    Rows out;
    for (const MatchRecord& m : r.records) out.push_back(m.location + ":" + std::to_string(m.count) + ":" + m.preview);
    return out;
}
Rows labels(const SearchResult& r) {
    Rows out;
    for (const MatchRecord& m : r.records) out.push_back(m.location);
    return out;
}

class XlsxSearch : public ::testing::Test {
protected:
    // Calls with the default name share one path within a test, which suits tests that search one
    // package after another. Tests that need several files at once have to pass different names.
    std::string make(const ZipEntries& entries, const std::string& name = "book.xlsx") {
        const std::string path = (dir.path() / name).string();
        write_zip(path, entries);
        return path;
    }
    // Searches with stderr captured; the captured text lands in `err`.
    SearchResult search(const std::string& path, const std::string& keyword) {
        ::testing::internal::CaptureStderr();
        SearchResult r = search_in_xlsx(path, keyword);
        // The capture has to end here, because googletest allows only one stderr capture at a
        // time. The second run gets its own, whose text is dropped, so err holds just the messages
        // of the direct call.
        err = ::testing::internal::GetCapturedStderr();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(search_in_file(path, keyword), r) << "dispatch by extension gives the same result";
        ::testing::internal::GetCapturedStderr();
        return r;
    }
    TempDir dir;
    std::string err;
};

TEST_F(XlsxSearch, OnlyTextValuesAreSearched) {
    const std::string path = make(xlsx_package(
        {{"Data",
          worksheet(row(1, "<c r=\"A1\"><v>125</v></c>"                           // number
                           + shared("B1", 0)                                      // the text 125
                           + cell("C1", "", "<v>4512</v>")                        // a date shown as 2012-05-11
                           + cell("D1", "d", "<v>2012-12-01T00:00:00</v>")        // an ISO date cell
                           + cell("E1", "str", "<f>CONCAT(\"x\",A12)</f><v>x12y</v>")  // text result
                           + cell("F1", "str", "<f>REPT(\"12\",2)</f>")           // never calculated
                           + cell("G1", "b", "<v>1</v>")                          // truth value
                           + cell("H1", "", "<f>A12*1</f><v>12</v>")              // number result
                           + inline_text("I1", "a12b")                            // inline string
                           + shared("J1", 1)                                      // twice in one value
                           + cell("K1", "e", "<f>VLOOKUP(12,A:A,2)</f><v>#N/A</v>")  // error value
                           ))}},
        {t("125"), t("12 and 12")}));

    // The digits 12 also occur in the numbers of A1, C1 and H1, in the date of D1 and in the
    // formulas of F1 and K1. Taking one of those for text would add a record.
    const SearchResult r = search(path, "12");
    EXPECT_EQ(rows(r), (Rows{"Data!B1:1:125", "Data!E1:1:x12y", "Data!I1:1:a12b", "Data!J1:2:12 and 12"}));
    // Four records, but J1 holds the keyword twice: 1 + 1 + 1 + 2.
    EXPECT_EQ(r.total, 5);
    // An error value counts as text, although the formula in the same cell does not.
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
          comments_part(comment("B2", "見積を確認") +  // on a cell with a value
                        comment("A3", "見積の欄") +    // on a row without cells
                        comment("A1", "見積 1") +      // before any cell, listed out of order
                        comment("D2", "見積なし") +    // right of the last cell of its row
                        comment("Z9", "見積の最後"))}}));  // after the last cell

    // Places are ordered by row first and column second, whatever the order in the comments part:
    // D2 comes before A3 although it is listed after it. On B2 the value precedes the comment. A
    // comment without a cell element still gets its own record.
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
    EXPECT_EQ(labels(search(path, "Sato")),
              (Rows{"Data!A1 コメント", "Data!B2 コメント", "Data!D2 コメント", "Data!A3 コメント", "Data!Z9 コメント"}));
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
    // The first sheet lies in sheet3.xml and the hidden one in sheet1.xml, so sorting by part name
    // would turn the list round. Sheet names enter the label unchanged, without added quotes:
    // "'A&B'!" plus "!" plus "C1". The chart sheet is passed over without a message.
    EXPECT_EQ(labels(search(path, "key")), (Rows{"Q1 Plan!A1", "隠し!B2", "'A&B'!!C1"}));
    EXPECT_EQ(err, "");
}

TEST_F(XlsxSearch, RichTextJoinsRunsAndLeavesOutReadings) {
    // The keyword 東京都庁 is split between two runs and is found only if they are joined without a
    // gap. The same markup serves as shared string, inline string and comment, so each of the
    // three has to join runs and drop the reading.
    const std::string rich = "<r><rPr><b/></rPr><t>東京</t></r><r><t>都庁</t></r>"
                             "<rPh sb=\"0\" eb=\"2\"><t>トウキョウ</t></rPh><phoneticPr fontId=\"1\"/>";
    const std::string path = make(xlsx_package(
        {{"S", worksheet(row(1, shared("A1", 0) + cell("B1", "inlineStr", "<is>" + rich + "</is>") + shared("C1", 1) +
                                    shared("D1", 2))),
          comments_part("<comment ref=\"E1\" authorId=\"0\"><text>" + rich + "</text></comment>")}},
        {rich, t("ab"), t("cd")}));
    EXPECT_EQ(labels(search(path, "東京都庁")), (Rows{"S!A1", "S!B1", "S!E1 コメント"}));
    EXPECT_TRUE(search(path, "トウキョウ").records.empty());
    // Neighbouring cells are separate texts.
    EXPECT_TRUE(search(path, "bc").records.empty());
    EXPECT_EQ(err, "");
}

TEST_F(XlsxSearch, CellsWithoutReferencesFollowThePreviousCell) {
    const std::string path = make(xlsx_package(
        {{"S", worksheet("<row>" + inline_text("", "k") + "<c/>" + inline_text("", "k") + "</row>"  // A1, C1
                         + "<row>" + inline_text("", "k") + "</row>"                               // A2
                         + row(5, "<c s=\"1\"/>" + inline_text("", "k") + inline_text("E5", "k") +
                                      inline_text("", "k"))  // B5, E5, F5
                         + "<row>" + inline_text("", "k") + "</row>")}}));                         // A6
    // A cell without a reference takes the column after the previous cell, and empty cells count
    // too, hence C1 and B5. A given reference moves the position, so the cell after E5 is F5. A
    // row without a number follows the last one: 2 after 1, and 6 after 5.
    EXPECT_EQ(labels(search(path, "k")), (Rows{"S!A1", "S!C1", "S!A2", "S!B5", "S!E5", "S!F5", "S!A6"}));
    EXPECT_EQ(err, "");
}

TEST_F(XlsxSearch, EscapedCharactersAreDecoded) {
    const std::string path = make(xlsx_package(
        {{"S", worksheet(row(1, shared("A1", 0) + shared("B1", 1) + shared("C1", 2) +
                                    cell("D1", "str", "<v>改_x000D_\n行</v>")))}},
        {t("B_x0041_C"), t("x_x005F_x0041_y"), t("_xD83D__xDE00_ ok _xD800_")}));
    // _x0041_ stands for the character with hexadecimal code 41, the letter A.
    EXPECT_EQ(labels(search(path, "BAC")), (Rows{"S!A1"}));
    // _x005F_ is an underscore, and the decoded result must not be decoded again; otherwise this
    // text would end up as "xAy".
    EXPECT_EQ(labels(search(path, "x_x0041_y")), (Rows{"S!B1"}));     // a literal "_x0041_"
    // The halves D83D and DE00 have to be combined into U+1F600 before they are written as UTF-8.
    EXPECT_EQ(labels(search(path, "\U0001F600")), (Rows{"S!C1"}));    // a surrogate pair
    EXPECT_EQ(labels(search(path, "_xD800_")), (Rows{"S!C1"}));       // a lone surrogate stays as written
    // This cell holds a formula's text result, so decoding is not limited to shared strings.
    EXPECT_EQ(rows(search(path, "改")), (Rows{"S!D1:1:改 行"}));      // CR LF, one white-space run
    EXPECT_EQ(err, "");
}

TEST_F(XlsxSearch, PrefixedMarkupAndRelativeTargets) {
    // Same content with every element prefixed, as some writers do.
    std::string sheet = std::string(XML_DECL) + "<x:worksheet xmlns:x=\"" + std::string(MAIN_NS) +
                        "\"><x:sheetData><x:row r=\"3\"><x:c r=\"B3\" t=\"s\"><x:v>0</x:v></x:c>"
                        "<x:c r=\"C3\" t=\"inlineStr\"><x:is><x:t>値</x:t></x:is></x:c></x:row></x:sheetData>"
                        "</x:worksheet>";
    // Only the sheet part is prefixed, while the workbook and the shared strings use the default
    // namespace. One search therefore has to understand both spellings, for a shared string and
    // for an inline one.
    ZipEntries e = xlsx_package({{"P", sheet}}, {t("値")});
    EXPECT_EQ(labels(search(make(e), "値")), (Rows{"P!B3", "P!C3"}));
    EXPECT_EQ(err, "");
}

TEST_F(XlsxSearch, NotAWorkbookGivesNothingAndAReport) {
    const std::string plain = dir.create("plain.xlsx", "just text, keyword");
    const std::string empty = dir.create("empty.xlsx");
    // A sound package of another document type under a spreadsheet name: the extension alone must
    // not make it a workbook.
    const std::string word = make(testing::docx_package(testing::docx_paragraph("keyword")), "word.xlsx");
    // A zip file without package relationships, so nothing leads to a workbook part.
    const std::string bare = make({{"xl/other.xml", "<a>keyword</a>"}}, "bare.xlsx");
    for (const std::string& path : {plain, empty, word, bare}) {
        const SearchResult r = search(path, "keyword");
        EXPECT_TRUE(r.records.empty()) << path;
        EXPECT_EQ(r.total, 0) << path;
        // Checked inside the loop, because the next search replaces err.
        EXPECT_NE(err, "") << path;
    }
}

TEST_F(XlsxSearch, FailureKeepsWhatWasWalkedBefore) {
    const std::string good = worksheet(row(1, inline_text("A1", "hit")));
    // A failure ends the walk instead of skipping the bad part: the sound third sheet of the first
    // case is not reported, nor is C1 after the bad index in B1. A damaged comments part costs its
    // whole sheet, including the sound value in A1, but not the sheets before it.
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
             // The cut removes the end tags of sheetData and worksheet. The row with B1 is
             // complete, so its record stays although the document never closes.
             const std::string two = worksheet(row(1, inline_text("B1", "hit")));
             return xlsx_package({{"One", good}, {"Two", two.substr(0, two.find("</sheetData>"))}});
         }(),
         {"One!A1", "Two!B1"}},
        {"missing second sheet part",
         [&] {
             ZipEntries e = xlsx_package({{"One", good}, {"Two", good}});
             // The workbook's sheet list and relationships still name the erased part.
             std::erase_if(e, [](const auto& p) { return p.first == "xl/worksheets/sheet2.xml"; });
             return e;
         }(),
         {"One!A1"}},
        {"shared string index out of range",
         xlsx_package({{"One", worksheet(row(1, shared("A1", 0) + shared("B1", 5) + shared("C1", 0)))}}, {t("hit")}),
         {"One!A1"}},
        {"invalid cell reference",
         xlsx_package({{"One", good}, {"Two", worksheet(row(1, inline_text("A1", "hit") + inline_text("1A", "hit")))}}),
         {"One!A1", "Two!A1"}},
        {"damaged comments part",
         xlsx_package({{"One", good}, {"Two", good, "<comments><commentList>"}}), {"One!A1"}},
        {"damaged shared strings",
         [&] {
             // The only sheet uses an inline string and never refers to the table, yet nothing is
             // expected: a damaged table stops the search before the first sheet.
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
        // Each expected cell holds the keyword once, so the total equals the number of records.
        EXPECT_EQ(r.total, static_cast<long long>(c.expected.size())) << c.what;
        EXPECT_NE(err, "") << c.what;
    }
}

TEST_F(XlsxSearch, SeveralKeywordsInOnePassEqualSeparateSearches) {
    const std::string path = make(xlsx_package(
        {{"A", worksheet(row(1, shared("A1", 0) + shared("B1", 1)) + row(3, inline_text("C3", "売上 原価 売上"))),
          comments_part(comment("B1", "原価の注記") + comment("A2", "売上"))},
         {"B", worksheet(row(1, shared("A1", 1)))}},
        {t("売上高"), t("原価率")}));
    const std::vector<std::string> keywords{"売上", "原価", "なし"};
    const std::vector<SearchResult> multi = search_in_file_multi(path, keywords);
    // The loop and the checks below index into multi, so a wrong size has to end the test here.
    ASSERT_EQ(multi.size(), 3u);
    // Results stand in the order of the keywords. なし matches nothing and still has its own, empty
    // result.
    for (std::size_t k = 0; k < keywords.size(); ++k) EXPECT_EQ(multi[k], search(path, keywords[k])) << keywords[k];
    // C3 holds both keywords and so appears in both lists. The comment on the cell-less A2 takes
    // its place between rows 1 and 3.
    EXPECT_EQ(labels(multi[0]), (Rows{"A!A1", "A!A2 コメント", "A!C3"}));
    EXPECT_EQ(labels(multi[1]), (Rows{"A!B1", "A!B1 コメント", "A!C3", "B!A1"}));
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
    // The cell with the number 125 gives no record; only the text containing these digits does.
    EXPECT_EQ(rows(search(path, "125")), (Rows{"Q1 Plan!B1:1:計画 125 計画"}));
    EXPECT_EQ(rows(search(path, "計画")), (Rows{"Q1 Plan!A1:1:第1四半期の計画", "Q1 Plan!B1:2:計画 125 計画"}));
    EXPECT_EQ(labels(search(path, "価格")), (Rows{"売上!B1", "売上!B3 コメント"}));
    // The comment on A3 is found although that cell has no element in the sheet.
    EXPECT_EQ(labels(search(path, "の")), (Rows{"売上!A3 コメント", "Q1 Plan!A1"}));
    // The date is not searched in the form a user sees.
    EXPECT_TRUE(search(path, "2012").records.empty());
    EXPECT_EQ(err, "");
}

}  // namespace
}  // namespace lumerith
