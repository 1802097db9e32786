/*
 * Checks read_xls_units by comparing the units and the failure it reports with expected ones. Some
 * inputs are converted files kept under LEGACY. The rest are built in memory: small helpers make
 * single BIFF records, workbook() joins them into one stream with matching sheet offsets, and
 * build_cfb wraps that stream into a file in a temporary directory. read_with() then runs the
 * reader with a Collect sink, which fills the Read that the tests examine. Rows and columns passed
 * to the helpers count from zero, so (2, 0) is expected back as A3.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/limits.h"
#include "formats/readers.h"
#include "formats/units.h"
#include "support/cfb_builder.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

using testing::TempDir;

// Every unit a reader gives, as "label|text", and its failure, if any.
struct Read {
    std::vector<std::string> units;
    std::string failure;
    // Has meaning only once on_failure has run. A clean read leaves it at unreadable, so success
    // is told by an empty failure, not by kind.
    FailureKind kind = FailureKind::unreadable;
    bool transient = false;
};

// Writes into the caller's Read through a reference, so that Read must outlive the sink.
class Collect : public UnitSink {
public:
    explicit Collect(Read& out) : out_(out) {}
    bool on_unit(const TextUnit& unit) override {
        // Pauses are dropped here, so expected lists hold real units only. Label and text are
        // copied into a new string and stay valid after the call.
        if (!is_pause(unit)) out_.units.push_back(std::string(unit.label) + "|" + std::string(unit.text));
        return true;
    }
    // A second failure would overwrite the first; the tests see the last one reported.
    void on_failure(const FileFailure& f) noexcept override {
        out_.failure = f.detail;
        out_.kind = f.kind;
        out_.transient = f.transient;
    }

private:
    Read& out_;
};

Read read_with(UnitReader reader, const std::string& path, const ReadRequest& request = {}) {
    Read r;
    Collect sink(r);
    reader(path, sink, request);
    return r;
}

const std::string LEGACY = LUMERITH_TEST_DATA_DIR "/legacy/";

// Old files converted by a real writer give the units of their modern twin.
// LibreOffice stores no result of a formula that gives text in .xls (it
// writes the number 0), so the one formula of real_ja.xlsx has no cell there.
TEST(XlsReader, ConvertedWorkbooksGiveTheirTwinsUnits) {
    // missing is the one unit that the modern twin has and the old file lacks.
    struct Case {
        std::string old_file, twin, missing;
    };
    for (const Case& c :
         {Case{LEGACY + "real_ja.xls", LUMERITH_TEST_DATA_DIR "/real_ja.xlsx", "売上!C2|りんごジュース"},
          Case{LEGACY + "mixed.xls", LEGACY + "mixed.xlsx", ""}}) {
        SCOPED_TRACE(c.old_file);
        const Read old = read_with(read_xls_units, c.old_file);
        Read twin = read_with(read_xlsx_units, c.twin);
        ASSERT_EQ(old.failure, "");
        ASSERT_EQ(twin.failure, "");
        std::erase(twin.units, c.missing);
        EXPECT_EQ(old.units, twin.units);
        // Guards against two nearly empty lists that would compare equal and prove nothing.
        EXPECT_GT(old.units.size(), 5u);
    }
}

// Written by another BIFF8 writer: no comments, a formula without a stored
// result, an empty sheet.
TEST(XlsReader, WorkbookOfAnotherWriter) {
    const Read r = read_with(read_xls_units, LEGACY + "xlwt_ja.xls");
    EXPECT_EQ(r.failure, "");
    std::string mikan;
    // Fifty times four characters, 200 in all. The last one is a space, so the reader must hand
    // the text on untrimmed.
    for (int i = 0; i < 50; ++i) mikan += "みかん ";
    EXPECT_EQ(r.units, (std::vector<std::string>{"売上!A1|りんご", "売上!A2|Äpfel und Birnen", "売上!B4|" + mikan,
                                                 "第2!D6|りんご 第2"}));
}

// ---- Workbooks built record by record ----

std::string le(std::uint32_t v, int n) {
    // Little-endian: le(0x0809, 2) gives the bytes 09 08. Bits above the n-th byte are dropped,
    // and n may be at most 4, the width of v.
    std::string out;
    for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}
// Type, body length, body. The length has two bytes, so a body must stay below 65536 bytes; longer
// data has to be split by the caller into 0x003C records.
std::string record(std::uint16_t type, const std::string& body) { return le(type, 2) + le(body.size(), 2) + body; }

// UTF-16LE of UTF-8 text (the BMP is enough here).
std::string utf16(std::string_view utf8) {
    std::string out;
    // The step depends on the lead byte, so i moves at the end of the body. Following bytes are
    // read without a bounds check: the input must be whole, valid UTF-8.
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        char32_t cp = b;
        std::size_t n = 1;
        // Tested before 0xC0, since a three-byte lead passes that test too. For 見 (E8 A6 8B) this
        // gives 0x8000 | 0x980 | 0x0B = 0x898B, written as 8B 89.
        if (b >= 0xE0) {
            cp = ((b & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
            n = 3;
        } else if (b >= 0xC0) {
            cp = ((b & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
            n = 2;
        }
        out += le(cp, 2);
        i += n;
    }
    return out;
}
bool ascii(std::string_view s) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
    // as ASCII.
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
// A length, the flag byte, the characters: 8-bit for ASCII, else UTF-16.
std::string xl_string(std::string_view text, int length_bytes) {
    const bool narrow = ascii(text);
    const std::string chars = narrow ? std::string(text) : utf16(text);
    // The length counts characters, not bytes: 見積 takes four bytes of UTF-16 but is written with
    // length 2, as 02 00 01 8B 89 4D 7A when length_bytes is 2.
    return le(narrow ? chars.size() : chars.size() / 2, length_bytes) + (narrow ? '\0' : '\x01') + chars;
}
std::string rc(int row, int col) { return le(row, 2) + le(col, 2) + le(0, 2); }
// Holds just an index into the shared strings, so the text must come from an sst() record in the
// globals.
std::string labelsst(int row, int col, int index) { return record(0x00FD, rc(row, col) + le(index, 4)); }
std::string label(int row, int col, std::string_view text) { return record(0x0204, rc(row, col) + xl_string(text, 2)); }
// result must be exactly eight bytes. For TEXT_RESULT the text itself is not here: it follows in a
// 0x0207 record, which the caller has to add right after this one.
std::string formula(int row, int col, const std::string& result) {
    return record(0x0006, rc(row, col) + result + le(0, 2) + le(0, 4) + le(0, 2));
}
// Built by count, because a literal starting with a zero byte would end there when turned into a
// string.
const std::string TEXT_RESULT = std::string(6, '\0') + "\xFF\xFF";
std::string error_result(std::uint8_t code) {
    // The explicit length 2 keeps the zero byte after 02. The parts add up to the eight bytes
    // formula() needs: 2 + 1 + 3 + 2.
    return std::string("\x02\0", 2) + static_cast<char>(code) + std::string(3, '\0') + "\xFF\xFF";
}
std::string number(int row, int col) { return record(0x0203, rc(row, col) + std::string(8, '\x01')); }
// The last byte decides how value is read: (1, false) is a truth value and gives no unit, while
// (0x07, true) is expected as "#DIV/0!".
std::string boolerr(int row, int col, std::uint8_t value, bool error) {
    return record(0x0205, rc(row, col) + static_cast<char>(value) + static_cast<char>(error ? 1 : 0));
}
// Places a comment on a cell and names its box by id; the text comes from the comment_box() with
// the same id. The author name written here is not expected in the unit unless the box text
// repeats it.
std::string note(int row, int col, int id) {
    return record(0x001C, le(row, 2) + le(col, 2) + le(0, 2) + le(id, 2) + xl_string("Sato", 2) + std::string(1, '\0'));
}
// A comment's drawing object and its text box, the text in two parts (8-bit,
// then UTF-16), then the formatting runs.
std::string comment_box(int id, std::string_view narrow, std::string_view wide) {
    // The id ties this object to its note(). The 0x12 is the length of what follows it up to the
    // last four bytes: 2 + 2 + 14 = 18.
    const std::string obj =
        record(0x005D, le(0x15, 2) + le(0x12, 2) + le(0x19, 2) + le(id, 2) + std::string(14, '\0') + le(0, 4));
    const std::string wide16 = utf16(wide);
    // Characters over both parts: six narrow ones and five wide ones give 11. narrow must be
    // ASCII, as its bytes are counted as characters.
    const std::size_t count = narrow.size() + wide16.size() / 2;
    // The 16 is the size of the formatting runs, and must match the last record below.
    std::string txo = le(0x0212, 2) + le(0, 2) + std::string(6, '\0') + le(count, 2) + le(16, 2) + le(0, 4);
    // The order counts: object, text box, then its continuations. Both text parts start with their
    // own flag byte, 0 for 8-bit and 1 for UTF-16; the runs have none.
    return obj + record(0x00EC, std::string(8, '\0')) + record(0x01B6, txo) +
           record(0x003C, std::string(1, '\0') + std::string(narrow)) + record(0x003C, "\x01" + wide16) +
           record(0x003C, std::string(16, '\0'));
}
// kind is 5 for the globals, 0x10 for a worksheet and 0x20 for a chart. The body is 16 bytes in
// BIFF8 and 8 in BIFF5.
std::string bof(bool biff8, int kind) {
    return record(0x0809, le(biff8 ? 0x0600 : 0x0500, 2) + le(kind, 2) + std::string(biff8 ? 12 : 4, '\0'));
}
const std::string END_OF = record(0x000A, "");

// records is the raw content between the sheet's opening and closing records, which workbook()
// adds. For BIFF5 the name must already be in the bytes of the code page.
struct SheetSpec {
    std::string name;
    std::string records;
    int type = 0;  // 0 worksheet, 2 chart
};

// The workbook stream: globals (`before` the sheet list, `after` it: the
// shared strings), then each sheet.
std::string workbook(const std::vector<SheetSpec>& sheets, const std::string& after = "",
                     const std::string& before = "", bool biff8 = true) {
    // The offset always takes four bytes, so an entry is as long with offset 0 as with the real
    // one. That lets the sizes be summed before the offsets are known.
    auto entry = [&](const SheetSpec& s, std::uint32_t offset) {
        const std::string name =
            biff8 ? xl_string(s.name, 1) : le(s.name.size(), 1) + s.name;  // BIFF5: bytes of its code page
        return record(0x0085, le(offset, 4) + '\0' + static_cast<char>(s.type) + name);
    };
    // Must count the same parts that the return statement puts before bodies, or the offsets miss
    // their sheets. One BIFF8 sheet "S" without before or after gives 20 + 4 + 13 = 37, so that
    // sheet starts at byte 37.
    std::size_t globals = bof(biff8, 5).size() + before.size() + after.size() + END_OF.size();
    for (const SheetSpec& s : sheets) globals += entry(s, 0).size();
    std::string list, bodies;
    for (const SheetSpec& s : sheets) {
        // Taken before this sheet is appended, so bodies.size() is the length of the sheets ahead
        // of it. Swapping the two statements would point past the sheet.
        list += entry(s, static_cast<std::uint32_t>(globals + bodies.size()));
        bodies += bof(biff8, s.type == 2 ? 0x20 : 0x10) + s.records + END_OF;
    }
    return bof(biff8, 5) + before + list + after + END_OF + bodies;
}

// The count is written as given and not compared with strings, which lets a test claim more
// strings than it supplies.
std::string sst(std::uint32_t unique, const std::string& strings) {
    return record(0x00FC, le(unique, 4) + le(unique, 4) + strings);
}

class XlsBuilt : public ::testing::Test {
protected:
    // Uses one file name for each call, so a test that reads several streams goes through the same
    // path. Older BIFF5 workbooks need the stream name "Book".
    Read read(const std::string& stream, const std::string& stream_name = "Workbook") {
        const std::string path = dir.create("book.xls", testing::build_cfb({{stream_name, stream}}).bytes);
        return read_with(read_xls_units, path);
    }
    TempDir dir;
};

// The second shared string claims 12 characters: "abcd" in the first record, eight more after the
// new flag byte in the next. The third has flags 0x0C, one run of four bytes and four phonetic
// bytes, of which two fall into the last record. That record starts without a flag byte, because
// no characters are being continued.
TEST_F(XlsBuilt, CellsFormulasAndCommentsInTheOrderOfTheModernReader) {
    // Four shared strings: one whole, one whose characters go on in a
    // CONTINUE record as UTF-16, one with rich-text runs and phonetic data
    // that run into the next record, and one starting a record of its own.
    const std::string strings = sst(4, xl_string("見積", 2) + le(12, 2) + '\0' + "abcd") +
                                record(0x003C, "\x01" + utf16("efgh見積です") + le(3, 2) + '\x0C' + le(1, 2) +
                                                   le(4, 4) + "xyz" + std::string(4, '\0') + "\x01\x02") +
                                record(0x003C, "\x03\x04" + xl_string("last", 2));
    // Row 3 is stored before row 2, and the comments after the cells, yet the units must come by
    // row and column. The truth value and the two numbers (F1, H1, I1) give no unit. The comment
    // at B2 has no cell of its own, and its carriage return is expected as a line feed.
    const std::string cells =
        labelsst(0, 0, 0) + label(0, 1, "Label 見積") +
        record(0x00D6, rc(0, 2) + xl_string("Rich 見積", 2) + le(1, 2) + le(0, 4)) + formula(0, 3, TEXT_RESULT) +
        record(0x0207, xl_string("結果 見積", 2)) + formula(0, 4, error_result(0x2A)) + boolerr(0, 5, 1, false) +
        boolerr(0, 6, 0x07, true) + number(0, 7) + formula(0, 8, std::string(8, '\0')) +  // a number result
        labelsst(2, 0, 1) + labelsst(1, 0, 2) + labelsst(1, 2, 3) + comment_box(1, "Sato:\r", "見積を確認") +
        comment_box(2, "", "最後") + note(1, 1, 1) + note(8, 25, 2);
    const Read r =
        read(workbook({{"表1", cells}, {"Chart", label(0, 0, "chart text"), 2}, {"Q1", label(0, 0, "q")}}, strings));
    EXPECT_EQ(r.failure, "");
    EXPECT_EQ(r.units, (std::vector<std::string>{
                           "表1!A1|見積",
                           "表1!B1|Label 見積",
                           "表1!C1|Rich 見積",
                           "表1!D1|結果 見積",
                           "表1!E1|#N/A",
                           "表1!G1|#DIV/0!",
                           "表1!A2|xyz",
                           "表1!B2 コメント|Sato:\n見積を確認",
                           "表1!C2|last",
                           "表1!A3|abcdefgh見積です",
                           "表1!Z9 コメント|最後",
                           "Q1!A1|q",
                       }));
}

TEST_F(XlsBuilt, Excel95WorkbooksInTheirCodePage) {
    const std::string cp932 = record(0x0042, le(932, 2));
    // Lengths count bytes here and no flag byte follows: 見積 is four bytes in code page 932. The
    // comment record carries its own text, so no drawing object is needed. The empty label in A1
    // gives no unit.
    const std::string cells = label(0, 0, "") + record(0x0204, rc(1, 1) + le(4, 2) + "\x8c\xa9\x90\xcf") +
                              record(0x001C, le(2, 2) + le(0, 2) + le(4, 2) + "\x83\x81\x83\x82");
    const Read r = read(workbook({{"\x94\x84\x8f\xe3", cells}}, "", cp932, false), "Book");
    EXPECT_EQ(r.failure, "");
    EXPECT_EQ(r.units, (std::vector<std::string>{"売上!B2|見積", "売上!A3 コメント|メモ"}));

    const std::string cp1252 = record(0x0042, le(1252, 2));
    // The same two high bytes would read differently under 932, so this shows that the code page
    // record is obeyed.
    EXPECT_EQ(
        read(workbook({{"S", record(0x0204, rc(0, 0) + le(3, 2) + "\x80\xE9x")}}, "", cp1252, false), "Book").units,
        (std::vector<std::string>{"S!A1|€éx"}));

    const Read cyrillic = read(workbook({{"S", label(0, 0, "x")}}, "", record(0x0042, le(1251, 2)), false), "Book");
    // Refused by its code page alone, although the cell holds plain ASCII, and before a unit is
    // given.
    EXPECT_EQ(cyrillic.kind, FailureKind::unsupported);
    EXPECT_TRUE(cyrillic.units.empty());
}

// Each damaged or locked workbook gives one failure and, as a damaged .xlsx
// sheet does, the cells read before it.
TEST_F(XlsBuilt, FailuresKeepWhatCameBefore) {
    struct Case {
        const char* what;
        std::string stream;
        FailureKind kind;
        std::string detail;
        std::vector<std::string> units;
    };
    const std::string one = sst(1000, xl_string("only", 2));  // claims a thousand strings
    std::string cut = workbook({{"S", label(0, 0, "a") + label(1, 0, "b")}});
    // Takes the four bytes of the closing record and two of the label before it: its header
    // promises ten bytes and eight are left, so "a" is given and "b" is not.
    cut.resize(cut.size() - 6);  // the last record's end and the sheet's end are gone
    // units shows when the failure strikes. Faulty shared strings fail before the first sheet, so
    // even the plain label "a" is lost, whereas a count that is too high does no harm until a cell
    // asks for string 5.
    const std::vector<Case> cases{
        {"password",
         workbook({{"S", label(0, 0, "a")}}, "", record(0x002F, std::string(54, '\0'))),
         FailureKind::encrypted,
         "the file is encrypted: it cannot be opened without its password",
         {}},
        {"shared string count lies",
         workbook({{"S", labelsst(0, 0, 0) + labelsst(1, 0, 5)}}, one),
         FailureKind::damaged,
         "the file is damaged: shared string 5 missing (table has 1)",
         {"S!A1|only"}},
        {"truncated record",
         cut,
         FailureKind::damaged,
         "the file is damaged: the workbook stream ends within a record",
         {"S!A1|a"}},
        {"string longer than its record",
         workbook({{"S", label(0, 0, "a") + record(0x0204, rc(1, 0) + le(99, 2) + '\0' + "ab")}}),
         FailureKind::damaged,
         "the file is damaged: a string of the workbook is cut short",
         {"S!A1|a"}},
        {"shared string past its records",
         workbook({{"S", label(0, 0, "a")}}, sst(1, le(50, 2) + '\0' + "abc")),
         FailureKind::damaged,
         "the file is damaged: a string of the workbook ends before its last character",
         {}},
        {"sheet past the end", workbook({{"S", ""}}).substr(0, 60), FailureKind::damaged, "the file is damaged", {}},
        {"cell right of the last column",
         workbook({{"S", label(0, 0, "a") + label(0, 20000, "b")}}),
         FailureKind::damaged,
         "the file is damaged: a cell of the workbook lies right of the last column",
         {"S!A1|a"}},
        {"no workbook at all",
         record(0x0001, "x"),
         FailureKind::damaged,
         "the file is damaged: the workbook stream does not start with a workbook",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = read(c.stream);
        EXPECT_EQ(r.kind, c.kind);
        // detail is a prefix, so the reader may add more; the next check keeps the whole message
        // on one line.
        EXPECT_TRUE(r.failure.starts_with(c.detail)) << r.failure;
        EXPECT_EQ(r.failure.find('\n'), std::string::npos);
        EXPECT_EQ(r.units, c.units);
    }
}

// The .xls name is the same kind throughout; the content decides how the file is read or refused.
TEST_F(XlsBuilt, FilesThatAreSomethingElse) {
    // A compound file of another kind.
    const Read doc = read(std::string(600, 'x'), "WordDocument");
    EXPECT_EQ(doc.kind, FailureKind::not_this_kind);
    EXPECT_EQ(doc.failure, "the file is damaged or is not a workbook: it holds no workbook");
    // A newer workbook locked with a password is a compound file too.
    const std::string locked =
        dir.create("locked.xls", testing::build_cfb({{"EncryptionInfo", "x"}, {"EncryptedPackage", "y"}}).bytes);
    // Both streams hold a single letter, so the verdict cannot depend on valid encryption data.
    EXPECT_EQ(read_with(read_xls_units, locked).kind, FailureKind::encrypted);
    // Exports that are HTML or CSV text are read as text.
    const Read html = read_with(read_xls_units, dir.create("export.xls", "<table><tr><td>見積</td></tr></table>\n"));
    EXPECT_EQ(html.failure, "");
    // Asserted, not expected, because the next check indexes the first unit.
    ASSERT_EQ(html.units.size(), 1u);
    EXPECT_NE(html.units[0].find("見積"), std::string::npos);
    // A newer workbook renamed reads as one.
    const std::string renamed = dir.create("renamed.xls", testing::read_file(LEGACY + "mixed.xlsx"));
    EXPECT_EQ(read_with(read_xls_units, renamed).units, read_with(read_xlsx_units, LEGACY + "mixed.xlsx").units);
    // Neither: binary bytes of no kind.
    const Read junk = read_with(read_xls_units, dir.create("junk.xls", std::string("\x01\x00\x02\x00", 4)));
    EXPECT_EQ(junk.kind, FailureKind::not_this_kind);
}

// A sheet list that names one sheet again and again costs work, not memory:
// past the budget the file fails as a verdict of the moment.
TEST_F(XlsBuilt, OneSheetListedOverAndOverSpendsTheBudget) {
    // Built by hand, as workbook() would give each entry its own body. The zeros read as 1000
    // empty records of type 0 and bring the sheet to 4038 bytes, making every repeat costly.
    const std::string sheet = bof(true, 0x10) + label(0, 0, "a") + std::string(4000, '\0') + END_OF;
    std::string entries;
    const std::string head = bof(true, 5);
    const std::size_t listed = 400;
    const std::size_t entry_size = record(0x0085, le(0, 4) + std::string(2, '\0') + xl_string("S", 1)).size();
    // The one offset shared by the 400 entries: 20 + 400 * 13 + 4 = 5224.
    const std::size_t at = head.size() + listed * entry_size + END_OF.size();
    for (std::size_t i = 0; i < listed; ++i)
        entries += record(0x0085, le(at, 4) + std::string(2, '\0') + xl_string("S", 1));
    const std::string path =
        dir.create("again.xls", testing::build_cfb({{"Workbook", head + entries + END_OF + sheet}}).bytes);
    const Read whole = read_with(read_xls_units, path);
    EXPECT_EQ(whole.failure, "");
    EXPECT_EQ(whole.units.size(), listed);
    ReadRequest small;
    // The stream, 9262 bytes, fits well within this, but 400 readings of the sheet come to about
    // 1.6 million bytes, so it is the repetition that exceeds it.
    small.budget.inflated_bytes = 100'000;
    const Read r = read_with(read_xls_units, path, small);
    EXPECT_EQ(r.kind, FailureKind::too_large);
    EXPECT_TRUE(r.transient);
    EXPECT_LT(r.units.size(), listed);
}

// A sheet with more text than is held is read again: handed on as read when
// its cells are in order, else held whole and sorted. Either way the units
// and their order are those of a small sheet.
TEST_F(XlsBuilt, SheetsWithMoreTextThanIsHeldGiveTheSameUnits) {
    // Enough rows of 8000 characters to pass the limit. The expected order below also needs
    // between 1000 and 5000 rows: fewer would leave out the comment at B1000, more would put cells
    // after Z5000. Check this when MAX_HELD_UNIT_BYTES changes.
    const int cells = static_cast<int>(MAX_HELD_UNIT_BYTES / 8000) + 100;
    auto text_of = [](int row) { return "r" + std::to_string(row) + std::string(8000, 'x'); };
    std::vector<std::string> rows(static_cast<std::size_t>(cells));
    for (int r = 0; r < cells; ++r) rows[static_cast<std::size_t>(r)] = label(r, 0, text_of(r));
    // These follow the cells in the stream, yet the first comment must come out second, right
    // after A1.
    const std::string comments = comment_box(1, "first", "") + comment_box(2, "middle", "") +
                                 comment_box(3, "last", "") + note(0, 0, 1) + note(999, 1, 2) + note(4999, 25, 3);
    std::vector<std::string> expected;
    for (int r = 0; r < cells; ++r) {
        expected.push_back("S!A" + std::to_string(r + 1) + "|" + text_of(r));
        if (r == 0) expected.push_back("S!A1 コメント|first");
        if (r == 999) expected.push_back("S!B1000 コメント|middle");
    }
    expected.push_back("S!Z5000 コメント|last");
    std::string in_order, reversed;
    for (const std::string& r : rows) in_order += r;
    for (auto r = rows.rbegin(); r != rows.rend(); ++r) reversed += *r;
    for (const std::string* cells_of : {&in_order, &reversed}) {
        SCOPED_TRACE(cells_of == &in_order ? "in order" : "reversed");
        const Read r = read(workbook({{"S", *cells_of + comments}, {"T", label(0, 0, "after")}}));
        EXPECT_EQ(r.failure, "");
        // Must stop the test on a mismatch: std::equal below takes no end for r.units and would
        // read past a shorter list. The extra one is the unit of sheet T, which shows that reading
        // goes on properly after the large sheet.
        ASSERT_EQ(r.units.size(), expected.size() + 1);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), r.units.begin()));
        EXPECT_EQ(r.units.back(), "T!A1|after");
    }
}

TEST_F(XlsBuilt, StopsWhenTheSinkSaysSo) {
    const std::string path = dir.create(
        "stop.xls", testing::build_cfb(
                        {{"Workbook", workbook({{"S", label(0, 0, "a") + label(0, 1, "b")}, {"T", label(0, 0, "c")}})}})
                        .bytes);
    struct StopAfterOne : UnitSink {
        int units = 0;
        // Pauses before the first unit return true, so the reader goes on; the first real unit
        // returns false. Two more units are waiting, one in the same sheet and one in the next,
        // and either would raise the count above 1.
        bool on_unit(const TextUnit& u) override {
            if (!is_pause(u)) ++units;
            return units < 1;
        }
    } sink;
    read_xls_units(path, sink);
    EXPECT_EQ(sink.units, 1);
}

}  // namespace
}  // namespace lumerith
