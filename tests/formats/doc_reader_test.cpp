/*
 * Checks the reader of old Word files in three ways. Files saved by an office suite are searched
 * beside their .docx twins, and the rows must agree. Files that are broken, locked or of another
 * kind must give one failure and no text. Finer points go through TestDoc, which writes a
 * WordDocument stream and a table stream byte by byte; these pass through read_doc_header and
 * DocText, and then read_doc_paragraphs or read_doc_comments. The header is parsed from the word
 * stream, so a test that changes that stream must parse it again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "formats/detail/doc_text.h"
#include "formats/readers.h"
#include "formats/unreadable.h"
#include "search/search.h"
#include "support/damaged.h"
#include "support/hits.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

using testing::Rows;
using testing::rows;

const std::string LEGACY = std::string(LUMERITH_TEST_DATA_DIR) + "/legacy/";

// ---- Files written by an office suite, beside the .docx they were made from ----

struct TwinCase {
    const char* doc;
    // An empty string stands for real_ja.docx, which lies one directory above the legacy files.
    const char* twin;
    const char* keyword;
    // Where the two differ for a reason of their formats: the old file's rows.
    std::optional<Rows> differs{};
};

// The modern reader's rows are the expectation, so no row numbers are written down here. A change
// in how the .docx reader numbers or previews text also shows up in this test.
TEST(DocReader, OldFilesGiveTheRowsOfTheirModernTwins) {
    const std::string real_twin = std::string(LUMERITH_TEST_DATA_DIR) + "/real_ja.docx";
    const TwinCase cases[] = {
        // Paragraphs, empty ones counted; 8-bit text; tabs and breaks; hyphens;
        // the result of a field, not its code.
        {"doc_paragraphs.doc", "doc_paragraphs.docx", "見積書"},
        {"doc_paragraphs.doc", "doc_paragraphs.docx", "price"},
        {"doc_paragraphs.doc", "doc_paragraphs.docx", "“quoted”"},
        {"doc_paragraphs.doc", "doc_paragraphs.docx", "€"},
        {"doc_paragraphs.doc", "doc_paragraphs.docx", "naïve"},
        {"doc_paragraphs.doc", "doc_paragraphs.docx", "の後"},
        {"doc_paragraphs.doc", "doc_paragraphs.docx", "C-DE"},
        {"doc_paragraphs.doc", "doc_paragraphs.docx", "不可分"},
        {"doc_paragraphs.doc", "doc_paragraphs.docx", "鍵"},
        {"doc_paragraphs.doc", "doc_paragraphs.docx", "HYPERLINK"},
        {"doc_paragraphs.doc", "doc_paragraphs.docx", "の外"},
        {"doc_paragraphs.doc", "doc_paragraphs.docx", "invoice"},
        // The same text in three pieces out of order, one of them 8-bit.
        {"fast_saved.doc", "doc_paragraphs.docx", "見積書"},
        {"fast_saved.doc", "doc_paragraphs.docx", "€"},
        {"fast_saved.doc", "doc_paragraphs.docx", "の外"},
        {"fast_saved.doc", "doc_paragraphs.docx", "invoice"},
        // Cells are paragraphs, nested ones too; row ends are none.
        {"doc_tables.doc", "doc_tables.docx", "鍵"},
        {"doc_tables.doc", "doc_tables.docx", "見積書"},
        {"doc_tables.doc", "doc_tables.docx", "二段落目"},
        {"doc_tables.doc", "doc_tables.docx", "外のセル"},
        // Tracked changes: deletions are no text, insertions are; a deleted paragraph keeps its number.
        {"doc_revisions.doc", "doc_revisions.docx", "鍵"},
        {"doc_revisions.doc", "doc_revisions.docx", "残る本文"},
        {"doc_revisions.doc", "doc_revisions.docx", "加えた鍵と元"},
        // The comments as one record, an ampersand as the modern part writes it.
        {"doc_comments.doc", "doc_comments.docx", "R&amp;D"},
        {"doc_comments.doc", "doc_comments.docx", "R&D"},
        {"doc_comments.doc", "doc_comments.docx", "二行目の鍵"},
        {"doc_comments.doc", "doc_comments.docx", "注記付き"},
        {"doc_comments.doc", "doc_comments.docx", "鍵"},
        {"real_ja.doc", "", "invoice"},
        {"real_ja.doc", "", "Tabbed"},
        {"real_ja.doc", "", "枠の前枠の後"},
        {"real_ja.doc", "", "承認待ち"},
        {"real_ja.doc", "", "R&amp;D"},
        {"real_ja.doc", "", "テスト"},
        // Text boxes are read at their anchor's paragraph, as the modern format holds them.
        {"real_ja.doc", "", "見積書"},
    };
    for (const TwinCase& c : cases) {
        SCOPED_TRACE(std::string(c.doc) + " " + c.keyword);
        // Only the old file is always in the legacy directory; the twin of real_ja.doc is shared
        // with the .docx tests.
        const std::string twin = *c.twin ? LEGACY + c.twin : real_twin;
        const SearchResult old_rows = search_in_file(LEGACY + c.doc, c.keyword);
        const SearchResult new_rows = search_in_file(twin, c.keyword);
        if (c.differs) {
            EXPECT_EQ(rows(old_rows), *c.differs);
            EXPECT_NE(rows(old_rows), rows(new_rows));
        } else {
            EXPECT_EQ(rows(old_rows), rows(new_rows));
            EXPECT_EQ(old_rows.total, new_rows.total);
        }
    }
}

// ---- Failures: one line, no rows ----

class Outcome final : public UnitSink {
public:
    // Pauses carry no text and are left out. Labels are kept as strings of their own, because the
    // units are looked at after the reader has returned.
    bool on_unit(const TextUnit& unit) override {
        if (!is_pause(unit)) units.emplace_back(unit.label);
        return true;
    }
    void on_failure(const FileFailure& f) noexcept override { failure = f; }
    std::vector<std::string> units;
    std::optional<FileFailure> failure;
};

TEST(DocReader, BrokenLockedAndForeignFilesFailPlainlyWithoutRows) {
    testing::TempDir dir;
    const std::string text = dir.create("text.doc", "見積書 plain text, no Word document");
    const std::string rtf = dir.create("rtf.doc", "{\\rtf1\\ansi 見積書}");
    const std::string cut = dir.str() + "/cut.doc";
    std::filesystem::copy_file(LEGACY + "doc_paragraphs.doc", cut);
    // The cut is made on a copy, which leaves the test data whole. 5000 bytes keep the compound
    // file header, so the file is still known for what it is and counts as damaged, not as another
    // kind.
    std::filesystem::resize_file(cut, 5000);
    struct Case {
        std::string path;
        FailureKind kind;
        // Part of the failure's detail; the rest of the sentence may change without touching this
        // table.
        const char* words;
    } cases[] = {
        {LEGACY + "hostile_encrypted.doc", FailureKind::encrypted, "the file is encrypted"},
        {LEGACY + "hostile_word95.doc", FailureKind::unsupported, "Word 6.0 or Word 95"},
        {LEGACY + "hostile_lying_ccp_text.doc", FailureKind::damaged, "its text is shorter than its header says"},
        {LEGACY + "hostile_cut_piece_table.doc", FailureKind::damaged, "its piece table is cut short"},
        {LEGACY + "hostile_piece_past_end.doc", FailureKind::damaged, "past the end of its WordDocument stream"},
        {LEGACY + "hostile_no_table_stream.doc", FailureKind::damaged, "its table stream 0Table is missing"},
        {LEGACY + "hostile_no_word_stream.doc", FailureKind::not_this_kind, "it holds no WordDocument stream"},
        {text, FailureKind::not_this_kind, "is not a Word document"},
        {rtf, FailureKind::unsupported, "it is a Rich Text (RTF) document"},
        {cut, FailureKind::damaged, "the file is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Outcome out;
        read_doc_units(c.path, out);
        // No unit may come before the failure: a damaged file gives nothing rather than the part
        // that could be read.
        EXPECT_TRUE(out.units.empty());
        ASSERT_TRUE(out.failure);
        EXPECT_EQ(out.failure->kind, c.kind);
        EXPECT_NE(out.failure->detail.find(c.words), std::string::npos) << out.failure->detail;
        EXPECT_EQ(out.failure->operation, "Word document search");
        // The same file goes through a whole search as well, where the failure must leave an empty
        // result and still be reported.
        const testing::Reported r = testing::search_capturing(read_doc_units, c.path, "見積書");
        EXPECT_EQ(r.result, SearchResult{});
        testing::expect_reported(r);
    }
}

// Saved as "Word" by web pages and mail programs: HTML or a web archive, read as text.
TEST(DocReader, AWebPageNamedDocReadsAsText) {
    testing::TempDir dir;
    for (const char* head : {"<html><body>\n", "\xEF\xBB\xBF  <!DOCTYPE html>\n", "MIME-Version: 1.0\n"}) {
        SCOPED_TRACE(head);
        const std::string path = dir.create("page.doc", std::string(head) + "<p>見積書</p>\n");
        EXPECT_EQ(rows(search_in_file(path, "見積書")), (Rows{"行2:1:<p>見積書</p> "}));
    }
}

TEST(DocReader, ASinkThatSaysStopIsObeyedAtOnce) {
    struct Stopping final : UnitSink {
        bool on_unit(const TextUnit& unit) override {
            if (!is_pause(unit)) ++units;
            // The answer is no from the first call on. The file holds several paragraphs and
            // comments, so a reader that went on would bring the count above 1.
            return false;
        }
        int units = 0;
    } sink;
    read_doc_units(LEGACY + "doc_comments.doc", sink);
    EXPECT_EQ(sink.units, 1);
}

// ---- The text through hand-built streams ----

class Bytes final : public ByteSource {
public:
    std::string data;
    std::uint64_t size() const override { return data.size(); }
    // Replaces what out held. A range past the end throws, so a reader that trusts a wrong offset
    // cannot get a short string unnoticed.
    void read_at(std::uint64_t offset, std::size_t n, std::string& out) const override {
        if (offset + n > data.size()) throw std::runtime_error("past the end");
        out.assign(data, offset, n);
    }
};

// Writes little-endian over bytes that already exist; the string does not grow, so the caller
// makes it long enough first.
void put16(std::string& s, std::size_t at, std::uint32_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::size_t at, std::uint32_t v) {
    put16(s, at, v & 0xFFFF);
    put16(s, at + 2, v >> 16);
}
std::string le32(std::uint32_t v) {
    std::string s(4, '\0');
    put32(s, 0, v);
    return s;
}

// One piece of text: UTF-16 code units, stored 8-bit when `compressed`.
struct TestPiece {
    // Counted in UTF-16 code units, as character positions (CPs) are. In a compressed piece each
    // unit is stored as one byte and must be below 0x100.
    std::u16string text;
    bool compressed = false;
};

// A WordDocument and a table stream: a header, the pieces stored in the
// reverse of their text order, the piece table, and the given bounds of
// sections and row ends (CPs of row marks).
struct TestDoc {
    Bytes word, table;
    // Parsed at the end of the constructor. Call read_doc_header again after changing word, or the
    // text is read by the old counts and bounds.
    DocHeader header;

    // The order of the steps matters: the text goes in first because the piece table and the row
    // marks need its offsets, and the header is parsed when all bounds are set.
    TestDoc(const std::vector<TestPiece>& pieces, std::uint32_t ccp_text, std::vector<std::uint32_t> row_marks = {},
            std::vector<std::uint32_t> section_ends = {}, std::uint32_t ccp_atn = 0) {
        std::string& w = word.data;
        w.assign(1024, '\0');
        put16(w, 0, 0xA5EC);
        put16(w, 2, 0xC1);
        put16(w, 0x0A, 0x0204);  // fast-saved, table stream 1Table
        // Three counted arrays follow one another: 14 two-byte values from 34 to 62, 22 four-byte
        // values from 64 to 152, and 93 eight-byte pairs from 154 to 898. All fit in the 1024
        // bytes before the text, and a pair left at zero means an absent table.
        put16(w, 32, 14);
        put16(w, 62, 22);
        put32(w, 64 + 12, ccp_text);
        put32(w, 64 + 28, ccp_atn);
        put16(w, 152, 93);
        std::vector<std::uint32_t> offsets(pieces.size());
        // Storing the last piece first means that a reader taking bytes in file order gives the
        // wrong text. The test i-- > 0 lets the unsigned index count down through 0 and stop.
        for (std::size_t i = pieces.size(); i-- > 0;) {
            offsets[i] = static_cast<std::uint32_t>(w.size());
            for (char16_t c : pieces[i].text) {
                if (pieces[i].compressed) {
                    w.push_back(static_cast<char>(c));
                } else {
                    w.push_back(static_cast<char>(c & 0xFF));
                    w.push_back(static_cast<char>(c >> 8));
                }
            }
        }
        std::string plc;
        std::uint32_t cp = 0;
        // The table has one CP more than it has pieces. Pieces of 2, 11 and 2 units give 0, 2, 13,
        // 15, where the last is the end of the text.
        for (const TestPiece& p : pieces) {
            plc += le32(cp);
            cp += static_cast<std::uint32_t>(p.text.size());
        }
        plc += le32(cp);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            plc += std::string(2, '\0');
            // An 8-bit piece stores its offset doubled, with bit 30 set: bytes at 1028 become 2056
            // with the flag, 0x40000808. A UTF-16 piece stores the plain offset.
            plc += le32(pieces[i].compressed ? (offsets[i] * 2) | 0x40000000 : offsets[i]);
            plc += std::string(2, '\0');
        }
        std::string& t = table.data;
        // The block is its type 1, a two-byte length of 3 and three bytes. With the five bytes
        // that open the next block, the CPs begin at 6 + 5 = 11, an offset the damage tests below
        // rely on.
        t = std::string(1, '\x01') + std::string("\x03\x00\xAA\xBB\xCC", 5);  // a property block, skipped
        t += '\x02' + le32(static_cast<std::uint32_t>(plc.size())) + plc;
        // The length is taken before sections and row marks are appended to the same stream, so
        // the pair covers the piece table and nothing after it.
        set_pair(33, 0, static_cast<std::uint32_t>(t.size()));
        if (!section_ends.empty()) {
            const auto at = static_cast<std::uint32_t>(t.size());
            t += le32(0);
            for (std::uint32_t e : section_ends) t += le32(e);
            // Twelve bytes follow for each section, left at zero, since the tests use the bounds
            // alone.
            t += std::string(12 * section_ends.size(), '\0');
            set_pair(6, at, static_cast<std::uint32_t>(t.size()) - at);
        }
        if (!row_marks.empty()) add_row_marks(pieces, offsets, row_marks);
        header = read_doc_header(word);
    }

    // Sets where table k lies in the table stream: its offset, then its length four bytes later.
    // For k = 33 these are at 418 and 422.
    void set_pair(std::size_t k, std::uint32_t fc, std::uint32_t lcb) {
        put32(word.data, 154 + 8 * k, fc);
        put32(word.data, 158 + 8 * k, lcb);
    }

    // One page of paragraph properties: a run for each row mark, marked as a
    // row end, between runs without properties.
    void add_row_marks(const std::vector<TestPiece>& pieces, const std::vector<std::uint32_t>& offsets,
                       const std::vector<std::uint32_t>& marks) {
        std::string& w = word.data;
        // Property pages are found by number, so the page must start at a multiple of 512. Text
        // ending at 1046 is padded to 1536, and the page is number 3.
        w.resize((w.size() + 511) / 512 * 512);
        const auto page_number = static_cast<std::uint32_t>(w.size() / 512);
        std::string page(512, '\0');
        // Finds the piece that holds a CP and turns the distance into it into bytes, one or two
        // for each unit.
        auto offset_of = [&](std::uint32_t cp) {
            std::uint32_t start = 0;
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                const auto n = static_cast<std::uint32_t>(pieces[i].text.size());
                if (cp < start + n) return offsets[i] + (cp - start) * (pieces[i].compressed ? 1 : 2);
                start += n;
            }
            return 0u;
        };
        std::vector<std::uint32_t> bounds;
        // The offsets must rise, so marks are given in order and within one piece. Marks at CPs 6
        // and 8 of UTF-16 text starting at 1024 give the bounds 1036, 1038, 1040, 1042: three
        // runs, of which the middle one is the plain character between them.
        for (std::uint32_t cp : marks) {
            const std::uint32_t fc = offset_of(cp);
            const std::uint32_t width = pieces.size() && !pieces[0].compressed ? 2 : 1;
            bounds.push_back(fc);
            bounds.push_back(fc + width);
        }
        const std::size_t runs = bounds.size() - 1;
        for (std::size_t i = 0; i <= runs; ++i) put32(page, 4 * i, bounds[i]);
        // The properties of a row end: style 0, sprmPFInTable 1, sprmPFTtp 1, a byte of padding.
        const std::size_t papx_at = 400;
        // The first byte, 5, gives the length: 2 * 5 - 1 = 9 bytes follow, two for the style,
        // three for each property and one of padding.
        const std::string papx = std::string("\x05\x00\x00\x16\x24\x01\x17\x24\x01\x00", 10);
        page.replace(papx_at, papx.size(), papx);
        // Each run has a 13-byte entry after the bounds. Its first byte is the offset of the
        // properties divided by two, 200 here, so they must start at an even offset; 0 means no
        // properties. Even runs are the row marks.
        for (std::size_t j = 0; j < runs; ++j)
            page[4 * (runs + 1) + 13 * j] = j % 2 == 0 ? static_cast<char>(papx_at / 2) : '\0';
        page[511] = static_cast<char>(runs);
        w += page;
        std::string& t = table.data;
        const auto at = static_cast<std::uint32_t>(t.size());
        // One page covers the whole word stream. The size is taken after the page was added, and
        // the table is two bounds and a page number, 12 bytes.
        t += le32(0) + le32(static_cast<std::uint32_t>(w.size())) + le32(page_number);
        set_pair(13, at, 12);
    }
};

// Gives each unit as its label, a colon and its text. Empty paragraphs show up as gaps in the
// numbers.
std::vector<std::string> paragraphs_of(const TestDoc& d) {
    struct Collect final : UnitSink {
        bool on_unit(const TextUnit& unit) override {
            if (!is_pause(unit)) units.push_back(std::string(unit.label) + ":" + std::string(unit.text));
            return true;
        }
        std::vector<std::string> units;
    } sink;
    const DocText text(d.word, d.table, d.header, WORK_BUDGET);
    read_doc_paragraphs(text, d.header, sink, sink);
    return sink.units;
}

TEST(DocText, PiecesInAnyOrderAndEveryMarkReadAsTheModernFormatShowsThem) {
    struct Case {
        const char* name;
        std::vector<TestPiece> pieces;
        // CPs of the marks that end a row. Cells and rows end with the same character, and the
        // paragraph properties alone tell them apart.
        std::vector<std::uint32_t> row_marks{};
        // CPs just past each section's last character. In 一\x0C二\x0C三 the bound 2 makes the break
        // at CP 1 the end of a paragraph, while the break at CP 3 stays a line feed.
        std::vector<std::uint32_t> section_ends{};
        std::vector<std::string> expected;
    };
    // Text and numbers are both checked. Two paragraph marks in a row leave an empty paragraph
    // that uses up number 2, so 次 is in 行3. Byte 0x81 has no Windows-1252 character and stays
    // U+0081. A field runs from \x13 to \x15 with its result after \x14, so one without \x14 gives
    // nothing. In the table case, the marks at CPs 6 and 8 end rows, and the mark at 7 closes an
    // empty cell with number 4, which puts 後 in 行5.
    const Case cases[] = {
        {"pieces out of order, 8-bit and UTF-16, join in text order",
         {{u"見積", false}, {u"\x80 \x93q\x94 \x85\x81\xE9\r\r", true}, {u"次\r", false}},
         {},
         {},
         {"行1:見積€ “q” …\u0081é", "行3:次"}},
        {"a surrogate pair split between two pieces",
         {{u"A\xD842", false},
          {u"\xDFB7"
           u"B\r",
           false}},
         {},
         {},
         {"行1:A𠮷B"}},
        {"field codes out, results in, nested fields too",
         {{u"前\x13 REF x \x14結果\x13 PAGE \x14"
           u"3\x15\x15後\x13 TOC \x15|\r",
           false}},
         {},
         {},
         {"行1:前結果3後|"}},
        {"marks: pictures, objects, note and comment references are nothing; breaks a line feed; hyphens",
         {{u"a\x01\x08\x02\x05"
           u"b\x0B"
           u"c\x0C"
           u"d\x0E"
           u"e\x1E"
           u"f\x1Fg\xA0h\t"
           u"i\r",
           false}},
         {},
         {},
         {"行1:ab\nc\nd\ne-fg\u00A0h\ti"}},
        {"a page break at a section's end ends the paragraph",
         {{u"一\x0C二\x0C三\r", false}},
         {},
         {2, 6},
         {"行1:一", "行2:二\n三"}},
        {"cell marks end paragraphs, row marks are none",
         {{u"前\r甲\x07乙\x07\x07\x07\x07後\r", false}},
         {6, 8},
         {},
         {"行1:前", "行2:甲", "行3:乙", "行5:後"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t n = 0;
        for (const TestPiece& p : c.pieces) n += static_cast<std::uint32_t>(p.text.size());
        const TestDoc d(c.pieces, n, c.row_marks, c.section_ends);
        EXPECT_EQ(paragraphs_of(d), c.expected);
    }
}

TEST(DocText, ATextBoxFollowsTheParagraphOfItsAnchor) {
    // The main text, then the text box subdocument: one box of two paragraphs
    // and its closing mark, then the closing stretch.
    TestDoc d({{u"前\x08後\r次\r", false}, {u"箱一\r箱二\r\r\r", false}}, 6);
    // The second piece has eight units: two paragraphs of three, the box's closing mark and the
    // closing stretch.
    put32(d.word.data, 64 + 36, 8);
    std::string& t = d.table.data;
    const auto spa = static_cast<std::uint32_t>(t.size());
    // One anchor needs two CPs, its own and the end of the main text at 6. The shape number opens
    // its 26-byte record.
    t += le32(1) + le32(6) + le32(7) + std::string(22, '\0');  // anchored at CP 1, shape 7
    d.set_pair(40, spa, static_cast<std::uint32_t>(t.size()) - spa);
    const auto boxes = static_cast<std::uint32_t>(t.size());
    // The bounds count from the start of the text box text: the box runs from 0 to 7 and the
    // closing stretch from 7 to 8. The box's closing mark uses up no paragraph number, so 次 is in
    // 行4.
    t += le32(0) + le32(7) + le32(8);
    t += std::string(14, '\0') + le32(7) + le32(0);  // shown by shape 7
    t += std::string(22, '\0');
    d.set_pair(56, boxes, static_cast<std::uint32_t>(t.size()) - boxes);
    // The constructor parsed the header before the text box count and the two tables were set.
    d.header = read_doc_header(d.word);
    EXPECT_EQ(paragraphs_of(d), (std::vector<std::string>{"行1:前後", "行2:箱一", "行3:箱二", "行4:次"}));
}

TEST(DocText, CommentsReadAsTheModernCommentsPart) {
    const TestDoc d({{u"本文\r", false},
                     {u"\x05"
                      u"A&B <x>\t\x13 REF \x14結\x15\r\x05二\r",
                      false}},
                    3, {}, {}, 22);
    const DocText text(d.word, d.table, d.header, WORK_BUDGET);
    // Unlike the body, comments keep the field code REF, lose the tab and join without a break
    // between paragraphs. The leading line break matches the one after the XML declaration in a
    // modern comments part.
    EXPECT_EQ(read_doc_comments(text, d.header), "\nA&amp;B &lt;x&gt; REF 結二");
}

TEST(DocText, BrokenTablesAndHeadersAreFailuresOfTheirOwnKind) {
    const std::vector<TestPiece> text = {{u"一\r", false}};
    struct Case {
        const char* name;
        void (*damage)(TestDoc&);
        FailureKind kind;
        const char* words;
    } cases[] = {
        {"encrypted", [](TestDoc& d) { put16(d.word.data, 0x0A, 0x0100); }, FailureKind::encrypted, "password"},
        {"obfuscated", [](TestDoc& d) { put16(d.word.data, 0x0A, 0x8000); }, FailureKind::encrypted, "password"},
        {"not a Word header", [](TestDoc& d) { put16(d.word.data, 0, 0x1234); }, FailureKind::damaged, "header"},
        {"header cut short", [](TestDoc& d) { d.word.data.resize(200); }, FailureKind::damaged, "cut short"},
        {"no piece table", [](TestDoc& d) { d.set_pair(33, 0, 0); }, FailureKind::damaged, "no piece table"},
        {"piece table past its stream", [](TestDoc& d) { d.set_pair(33, 0, 5000); }, FailureKind::damaged,
         "past the end of its table stream"},
        {"piece CPs going back", [](TestDoc& d) { put32(d.table.data, 6 + 5 + 4, 0); }, FailureKind::damaged, "broken"},
        {"text shorter than said", [](TestDoc& d) { put32(d.word.data, 64 + 12, 3); }, FailureKind::damaged,
         "shorter than its header says"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The damage comes after construction, since the constructor parses the header itself,
        // outside the try block.
        TestDoc d(text, 2);
        c.damage(d);
        try {
            const DocHeader h = read_doc_header(d.word);
            const DocText t(d.word, d.table, h, WORK_BUDGET);
            // Does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "no failure";
        } catch (const DocFormatError& e) {
            EXPECT_EQ(e.reason, c.kind);
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
        }
    }
    // Pieces that read the same bytes over and over spend the work budget.
    TestDoc d({{std::u16string(1000, u'x'), false}}, 1000);
    std::string& t = d.table.data;
    // Copies the piece's stored offset before the table is rewritten: past the 11 bytes before the
    // CPs, two CPs and the two bytes that open the descriptor.
    const std::string fc(t, 6 + 5 + 8 + 2, 4);
    std::string plc;
    for (std::uint32_t i = 0; i <= 64; ++i) plc += le32(1000 * i);
    // All 64 descriptors name the same 2000 bytes, so a stream of about 3 KB claims 128,000 bytes
    // of text. That is over the small budget of 10,000.
    for (int i = 0; i < 64; ++i) plc += std::string(2, '\0') + fc + std::string(2, '\0');
    t = '\x02' + le32(static_cast<std::uint32_t>(plc.size())) + plc;
    d.set_pair(33, 0, static_cast<std::uint32_t>(t.size()));
    // The count in the header must match the 64 pieces of 1000, or the text would fail for its
    // length and not for the work.
    put32(d.word.data, 64 + 12, 64000);
    d.header = read_doc_header(d.word);
    WorkBudget small = WORK_BUDGET;
    small.inflated_bytes = 10000;
    EXPECT_THROW(DocText(d.word, d.table, d.header, small), WorkSpentError);
    EXPECT_NO_THROW(DocText(d.word, d.table, d.header, WORK_BUDGET));
}

}  // namespace
}  // namespace lumerith
