/*
 * Checks how Word packages become numbered paragraphs and a comments record. Most tests build a
 * package from fragments of XML, write it as a zip into a temporary directory, search it and
 * compare labels, counts or previews. The rules covered are paragraph numbers in the order of
 * start tags, what counts as text, and failures that give no rows from the body. Later tests set
 * the lean scanner against the general one, and go past the amount of text held back, where a body
 * is handed on in another way.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "formats/detail/reader_checks.h"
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
#include "text/text.h"

namespace lumerith {
namespace {

using testing::docx_comments;
using testing::docx_package;
using testing::docx_paragraph;
using testing::Hits;
using testing::hits_of;
using testing::ZipEntries;

// A run holding a text box, given twice as Word writes it: as a drawing and, for
// older readers, as a legacy picture.
std::string text_box_run(std::string_view inner_paragraphs) {
    // The same paragraphs appear twice in the result, so a reader that took both branches would
    // number and count them twice.
    const std::string inner(inner_paragraphs);
    return "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor><a:graphic><a:graphicData>"
           "<wps:wsp><wps:txbx><w:txbxContent>" +
           inner +
           "</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice>"
           "<mc:Fallback><w:pict><v:shape><v:textbox><w:txbxContent>" +
           inner + "</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>";
}

std::string cell(std::string_view inner) { return "<w:tc><w:tcPr/>" + std::string(inner) + "</w:tc>"; }

struct ParagraphCase {
    const char* name;
    // XML for the inside of the document's body, without the elements around it.
    std::string body;
    std::string keyword;
    // Label and number of hits of each paragraph with the keyword, in document order; empty when
    // nothing may be found.
    Hits expected;
};

TEST(DocxReader, ParagraphsAreNumberedInStartTagOrderAndSearchedOneByOne) {
    // The nested table's paragraph comes before the empty one that closes its cell. With one
    // paragraph ahead of the table, the numbers are 表鍵 2, 入れ子鍵鍵 3, the empty one 4, and what
    // follows the table 5.
    const std::string table =
        "<w:tbl><w:tblPr/><w:tr>" + cell(docx_paragraph("表鍵")) +
        cell("<w:tbl><w:tr>" + cell(docx_paragraph("入れ子鍵鍵")) + "</w:tr></w:tbl>" + docx_paragraph("")) +
        "</w:tr></w:tbl>";
    // A paragraph takes its number where it starts. In the first text box case the outer paragraph
    // is 1, the two in the box are 2 and 3, and the next outer one is 4, although the outer
    // paragraph ends after the box. Keywords such as ABCD, spread over several runs, show whether
    // the text was joined; AB with a tab between shows that it was separated.
    const ParagraphCase cases[] = {
        {"empty paragraphs use up their numbers",
         "<w:p/><w:p><w:r><w:t></w:t></w:r></w:p>" + docx_paragraph("鍵と鍵"),
         "鍵",
         {{"行3", 2}}},
        {"a keyword across two paragraphs is not found",
         docx_paragraph("前半AB") + docx_paragraph("CD後半"),
         "ABCD",
         {}},
        {"runs of one paragraph join",
         "<w:p><w:r><w:t>AB</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>CD</w:t></w:r></w:p>",
         "ABCD",
         {{"行1", 1}}},
        {"table cells at any depth are paragraphs",
         docx_paragraph("鍵") + table + docx_paragraph("後鍵"),
         "鍵",
         {{"行1", 1}, {"行2", 1}, {"行3", 2}, {"行5", 1}}},
        {"content controls hold paragraphs, their properties hold no text",
         "<w:sdt><w:sdtPr><w:alias w:val=\"鍵\"/><w:tag w:val=\"鍵\"/></w:sdtPr><w:sdtContent>" + docx_paragraph("") +
             docx_paragraph("中鍵") + "</w:sdtContent></w:sdt>",
         "鍵",
         {{"行2", 1}}},
        {"a text box paragraph follows its outer paragraph and is counted once",
         "<w:p><w:r><w:t>前鍵</w:t></w:r>" + text_box_run(docx_paragraph("箱鍵") + docx_paragraph("箱二")) +
             "<w:r><w:t>後</w:t></w:r></w:p>" + docx_paragraph("鍵"),
         "鍵",
         {{"行1", 1}, {"行2", 1}, {"行4", 1}}},
        {"the outer paragraph does not hold the text box text",
         "<w:p><w:r><w:t>前</w:t></w:r>" + text_box_run(docx_paragraph("箱")) + "<w:r><w:t>後</w:t></w:r></w:p>",
         "前後",
         {{"行1", 1}}},
        {"text box text stays out of the outer paragraph",
         "<w:p><w:r><w:t>前</w:t></w:r>" + text_box_run(docx_paragraph("箱")) + "</w:p>",
         "箱",
         {{"行2", 1}}},
        {"deleted text, moved-away text and field codes are not text",
         "<w:p><w:del><w:r><w:delText>鍵</w:delText></w:r></w:del><w:moveFrom><w:r><w:t>鍵</w:t></w:r></w:moveFrom>"
         "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> REF 鍵 </w:instrText></w:r>"
         "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>結果</w:t></w:r>"
         "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>",
         "鍵",
         {}},
        {"deleted text does not split the text around it",
         "<w:p><w:r><w:t>A</w:t></w:r><w:del><w:r><w:tab/><w:delText>x</w:delText></w:r></w:del>"
         "<w:r><w:t>B</w:t></w:r></w:p>",
         "AB",
         {{"行1", 1}}},
        {"a field's result is text",
         "<w:p><w:r><w:instrText>PAGE</w:instrText></w:r><w:r><w:t>結果</w:t></w:r></w:p>",
         "結果",
         {{"行1", 1}}},
        {"insertions, hyperlinks, smart tags, simple fields, custom XML and inline controls are text",
         "<w:p><w:ins><w:r><w:t>A</w:t></w:r></w:ins><w:hyperlink r:id=\"rId5\"><w:r><w:t>B</w:t></w:r></w:hyperlink>"
         "<w:smartTag><w:r><w:t>C</w:t></w:r></w:smartTag><w:fldSimple w:instr=\"PAGE\"><w:r><w:t>D</w:t></w:r>"
         "</w:fldSimple><w:customXml><w:r><w:t>E</w:t></w:r></w:customXml><w:sdt><w:sdtContent><w:r><w:t>F</w:t>"
         "</w:r></w:sdtContent></w:sdt></w:p>",
         "ABCDEF",
         {{"行1", 1}}},
        {"tabs and breaks separate text",
         "<w:p><w:r><w:t>A</w:t><w:tab/><w:t>B</w:t><w:br/><w:t>C</w:t></w:r></w:p>",
         "AB",
         {}},
        {"a non-breaking hyphen is a hyphen",
         "<w:p><w:r><w:t>C</w:t><w:noBreakHyphen/><w:t>D</w:t></w:r></w:p>",
         "C-D",
         {{"行1", 1}}},
        {"other namespace prefixes read the same",
         "<x:p xmlns:x=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><x:r><x:t>鍵</x:t></x:r></x:p>",
         "鍵",
         {{"行1", 1}}},
    };
    testing::TempDir dir;
    for (const ParagraphCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.str() + "/case.docx";
        testing::write_zip(path, docx_package(c.body));
        EXPECT_EQ(hits_of(search_in_docx(path, c.keyword)), c.expected);
    }
}

TEST(DocxReader, PreviewShowsTabsAndBreaksAsSpacesAndIgnoresTabStops) {
    testing::TempDir dir;
    const std::string path = dir.str() + "/p.docx";
    // The tab stop in the paragraph's properties has the same element name as the tab in the run.
    // Taken for text, it would put white space before the A.
    testing::write_zip(path, docx_package("<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
                                          "<w:r><w:t>A</w:t><w:tab/><w:t>B</w:t><w:br/><w:t>C</w:t><w:cr/>"
                                          "<w:t xml:space=\"preserve\"> </w:t><w:t>鍵</w:t></w:r></w:p>"));
    const SearchResult r = search_in_docx(path, "鍵");
    ASSERT_EQ(r.records.size(), 1u);
    // The line break from w:cr and the space after it show as one space.
    EXPECT_EQ(r.records[0].preview, "A B C 鍵");
}

TEST(DocxReader, DeeplyNestedMarkupDoesNotExhaustTheStack) {
    // A reader that called itself for each open element would need 200,000 nested calls. These
    // wrappers take no number, so the paragraph is still 行1.
    constexpr int DEPTH = 200000;
    std::string body;
    for (int i = 0; i < DEPTH; ++i) body += "<w:customXml>";
    body += docx_paragraph("鍵");
    for (int i = 0; i < DEPTH; ++i) body += "</w:customXml>";
    testing::TempDir dir;
    const std::string path = dir.str() + "/deep.docx";
    testing::write_zip(path, docx_package(body));
    EXPECT_EQ(hits_of(search_in_docx(path, "鍵")), (Hits{{"行1", 1}}));
}

TEST(DocxReader, MainDocumentIsFoundThroughThePackageRelationships) {
    testing::TempDir dir;
    const std::string path = dir.str() + "/renamed.docx";
    // The main part has another name than usual, so just the relationships lead to it.
    testing::write_zip(path, {{"_rels/.rels", testing::package_rels("word/main.xml")},
                              {"word/main.xml", testing::docx_document(docx_paragraph("鍵"))}});
    EXPECT_EQ(hits_of(search_in_docx(path, "鍵")), (Hits{{"行1", 1}}));
}

struct CommentCase {
    const char* name;
    // Entries added to the package beside the main document.
    ZipEntries extra;
    std::string keyword;
    Hits expected;
};

TEST(DocxReader, CommentsPartIsSearchedAsOneTextAfterTheParagraphs) {
    // The part is read as text with its tags cut out, not as parsed XML. Tags leave nothing
    // behind, so AB at the end of one comment meets CD at the start of the next, and entity
    // references stay as written. An element named rt is left out with its content, whatever its
    // prefix, if it has an end tag. An empty rt opens no reading, so the 者 after it stays. The
    // string with invalid bytes is split in two because the B would otherwise belong to the hex
    // escape.
    const CommentCase cases[] = {
        {"one record for all comments",
         {{"word/comments.xml", docx_comments({"一つ目の鍵", "二つ目の鍵"})}},
         "鍵",
         {{"コメント", 2}}},
        {"adjacent comments can form the keyword",
         {{"word/comments.xml", docx_comments({"末尾AB", "CD先頭"})}},
         "ABCD",
         {{"コメント", 1}}},
        {"an ampersand stays an entity reference", {{"word/comments.xml", docx_comments({"R&D"})}}, "R&D", {}},
        {"the entity reference itself is found",
         {{"word/comments.xml", docx_comments({"R&D"})}},
         "R&amp;D",
         {{"コメント", 1}}},
        {"character references are not decoded", {{"word/comments.xml", "<c>&#37749;</c>"}}, "鍵", {}},
        {"tag names and attributes are not text", {{"word/comments.xml", docx_comments({"x"})}}, "author", {}},
        {"only the exact entry name is read", {{"Word/Comments.xml", docx_comments({"鍵"})}}, "鍵", {}},
        {"invalid UTF-8 is dropped",
         {{"word/comments.xml",
           "<c>A\xff\xc3"
           "B</c>"}},
         "AB",
         {{"コメント", 1}}},
        {"a part that is not XML is still read as text",
         {{"word/comments.xml", "<w:comments><w:comment>鍵<"}},
         "鍵<",
         {{"コメント", 1}}},
        {"\"<>\" is no tag", {{"word/comments.xml", "<c>a<>b</c>"}}, "a<>b", {{"コメント", 1}}},
        {"a ruby reading under any prefix is left out, its base text joins",
         {{"word/comments.xml", "<c>担<x:rt a=\"1\"><r>よみ</r></x:rt\n>当<rt/>者</c>"}},
         "担当者",
         {{"コメント", 1}}},
        {"the reading is not found", {{"word/comments.xml", "<c>担<w:rt>よみ</w:rt>当</c>"}}, "よみ", {}},
        {"names that only begin with rt are no reading",
         {{"word/comments.xml", "<c><w:rtl>鍵</w:rtl></c>"}},
         "鍵",
         {{"コメント", 1}}},
        {"a reading never closed keeps its text",
         {{"word/comments.xml", "<c>前<w:rt>よみ</c>"}},
         "前よみ",
         {{"コメント", 1}}},
    };
    testing::TempDir dir;
    for (const CommentCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.str() + "/case.docx";
        // The body holds none of the keywords, so each hit comes from the comments part.
        testing::write_zip(path, docx_package(docx_paragraph("本文"), c.extra));
        EXPECT_EQ(hits_of(search_in_docx(path, c.keyword)), c.expected);
    }
}

// 担当者 read たんとうしゃ, 氏名 read しめい, then 欄: the line shows 担当者氏名欄.
std::string ruby_paragraph() {
    // The two ruby runs and the plain run make the search text span three runs, with a reading
    // after each of the first two bases.
    return "<w:p>" + testing::docx_ruby_run("担当者", "たんとうしゃ") + testing::docx_ruby_run("氏名", "しめい") +
           "<w:r><w:t>欄</w:t></w:r></w:p>";
}

TEST(DocxReader, RubyReadsAsItsBaseTextWithoutTheReading) {
    const std::string comments = std::string(testing::XML_DECLARATION) +
                                 "<w:comments xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                                 "<w:comment w:id=\"0\" w:author=\"tester\">" +
                                 ruby_paragraph() + "</w:comment></w:comments>";
    // The same paragraph is put in four places, because body paragraphs and the comments part are
    // read by different rules and must agree here.
    const struct {
        const char* name;
        std::string body;
        ZipEntries extra;
        std::string label;
    } cases[] = {
        {"a body paragraph", docx_paragraph("前") + ruby_paragraph(), {}, "行2"},
        {"a table cell",
         "<w:tbl><w:tr>" + cell(docx_paragraph("表")) + cell(ruby_paragraph()) + "</w:tr></w:tbl>",
         {},
         "行2"},
        {"a text box", "<w:p><w:r><w:t>外</w:t></w:r>" + text_box_run(ruby_paragraph()) + "</w:p>", {}, "行2"},
        {"a comment", docx_paragraph("本文"), {{"word/comments.xml", comments}}, "コメント"},
    };
    testing::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.str() + "/ruby.docx";
        testing::write_zip(path, docx_package(c.body, c.extra));
        const SearchResult r = search_in_docx(path, "担当者氏名欄");
        EXPECT_EQ(hits_of(r), (Hits{{c.label, 1}}));
        ASSERT_EQ(r.records.size(), 1u);
        // The comments part's text begins with the line end after its declaration.
        EXPECT_EQ(r.records[0].preview, c.label == "コメント" ? " 担当者氏名欄" : "担当者氏名欄");
        // Leaving the reading out of the joined line is not enough; it must not turn up anywhere
        // else either.
        for (const char* reading : {"たんとうしゃ", "しめい"})
            EXPECT_EQ(search_in_docx(path, reading).total, 0) << reading;
    }
}

TEST(DocxReader, CommentRecordFollowsParagraphRecordsWithItsPreview) {
    testing::TempDir dir;
    const std::string path = dir.str() + "/c.docx";
    testing::write_zip(
        path, docx_package(docx_paragraph("本文の鍵"), {{"word/comments.xml", docx_comments({"注記の鍵です", "次"})}}));
    // Paragraph records come first and the comments record last, whatever the order of the parts
    // in the archive.
    const SearchResult r = search_in_docx(path, "鍵");
    EXPECT_EQ(hits_of(r), (Hits{{"行1", 1}, {"コメント", 1}}));
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_EQ(r.records[0].preview, "本文の鍵");
    // The line end after the XML declaration is text between tags.
    EXPECT_EQ(r.records[1].preview, " 注記の鍵です次");
}

TEST(DocxReader, DamagedCommentsPartIsIgnoredSilently) {
    testing::TempDir dir;
    const std::string path = dir.str() + "/c.docx";
    // The entries are stored uncompressed so that the word MARK stands in the archive as plain
    // bytes, where the next step can find and spoil it.
    testing::write_zip(path,
                       docx_package(docx_paragraph("本文の鍵"), {{"word/comments.xml", docx_comments({"MARK鍵"})}}),
                       /*stored=*/true);
    testing::damage_stored_bytes(path, "MARK");
    ::testing::internal::CaptureStderr();
    // Error output is captured around the search alone. The body's hit stays and nothing is
    // reported, unlike a part over its size limit, which is reported.
    const SearchResult r = search_in_docx(path, "鍵");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(hits_of(r), (Hits{{"行1", 1}}));
}

TEST(DocxReader, FileThatIsNoWordDocumentReportsAndGivesNothing) {
    const std::string comments = docx_comments({"鍵"});
    const struct {
        const char* name;
        // Where there are entries, they hold the keyword, so a reader that fell back on any of
        // them would give a hit.
        ZipEntries entries;  // empty: not an archive at all
    } cases[] = {
        {"not an archive", {}},
        {"an archive without a document", {{"readme.txt", "鍵"}, {"word/comments.xml", comments}}},
        {"damaged document XML, comments not searched",
         {{"_rels/.rels", testing::package_rels("word/document.xml")},
          {"word/document.xml", "<w:document><w:body><w:p><w:r><w:t>鍵</w:t></w:r></w:p>"},
          {"word/comments.xml", comments}}},
        {"a workbook under a Word name",
         {{"_rels/.rels", testing::package_rels("xl/workbook.xml")},
          {"xl/workbook.xml", "<workbook><sheets><p><r><t>鍵</t></r></p></sheets></workbook>"}}},
        {"a document without a body",
         {{"_rels/.rels", testing::package_rels("word/document.xml")},
          {"word/document.xml", "<w:document xmlns:w=\"x\"><w:p><w:r><w:t>鍵</w:t></w:r></w:p></w:document>"}}},
    };
    testing::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The result must be wholly empty. That includes the damaged document, whose comments part
        // is sound and holds the keyword.
        const testing::Reported r = testing::search_package(dir, "bad.docx", c.entries, read_docx_units, "鍵");
        EXPECT_EQ(r.result, SearchResult{});
        testing::expect_reported(r);
    }
}

TEST(DocxReader, TextElementsKeepWhiteSpaceAsATreeParserDoes) {
    // White space alone in w:t counts only as the element's whole content.
    const struct {
        // If this element gives any white space, A and B are kept apart and AB is not found.
        const char* middle;  // a w:t between one holding "A" and one holding "B"
        bool joined;         // whether "AB" is found
    } cases[] = {
        {"<w:t xml:space=\"preserve\"> </w:t>", false},
        {"<w:t> <!--note--> </w:t>", false},
        {"<w:t><![CDATA[ ]]></w:t>", false},
        {"<w:t> <w:x/> </w:t>", true},
        {"<w:t></w:t>", true},
        {"<w:t>&#32;</w:t>", false},
    };
    testing::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.middle);
        const std::string path = dir.str() + "/ws.docx";
        testing::write_zip(path,
                           docx_package("<w:p><w:r><w:t>A</w:t>" + std::string(c.middle) + "<w:t>B</w:t></w:r></w:p>"));
        // Joined text gives one hit. In the case with w:x the white space shares the element with
        // a child, so it is dropped and AB is found.
        EXPECT_EQ(search_in_docx(path, "AB").total, c.joined ? 1 : 0);
    }
}

TEST(DocxReader, DocumentInUtf16ReadsAsInUtf8) {
    const std::string xml = testing::docx_document(docx_paragraph("前") + docx_paragraph("鍵と\U0001F600"));
    // The two bytes are the byte order mark of little-endian UTF-16.
    std::string utf16le = "\xFF\xFE";
    // There is no step in the loop head: next_code_point moves pos past the character it returns.
    for (std::size_t pos = 0; pos < xml.size();) {
        const char32_t cp = next_code_point(xml, pos);
        auto unit = [&](char32_t u) {
            utf16le += static_cast<char>(u & 0xFF);
            utf16le += static_cast<char>(u >> 8);
        };
        // Characters above U+FFFF take two units. U+1F600 less 0x10000 is 0xF600; its upper ten
        // bits give 0xD83D and its lower ten 0xDE00.
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    testing::TempDir dir;
    const std::string path = dir.str() + "/utf16.docx";
    testing::write_zip(path,
                       {{"_rels/.rels", testing::package_rels("word/document.xml")}, {"word/document.xml", utf16le}});
    EXPECT_EQ(search_in_docx(path, "鍵と\U0001F600").records, (std::vector<MatchRecord>{{"行2", 1, "鍵と\U0001F600"}}));
}

// A body whose paragraphs hold more text than is held back: checked whole
// first, then read again and handed on. `last` closes the body.
std::string large_body(std::string_view last) {
    const std::string filler(MIB, 'x');
    std::string body;
    // The bound is included, so the loop makes one paragraph more than the limit has whole MiB.
    // With a limit of 8 MiB, i would run from 0 to 8 and give nine paragraphs, together over the
    // limit.
    for (std::size_t i = 0; i * MIB <= MAX_HELD_UNIT_BYTES; ++i) body += docx_paragraph("鍵" + filler);
    return testing::docx_document(body + std::string(last));
}

TEST(DocxReader, BodyWithMoreTextThanIsHeldGivesAllOrNothing) {
    testing::TempDir dir;
    const std::string path = dir.str() + "/large.docx";
    testing::write_zip(path, {{"_rels/.rels", testing::package_rels("word/document.xml")},
                              {"word/document.xml", large_body(docx_paragraph("終わりの鍵"))}});
    const SearchResult whole = search_in_docx(path, "鍵");
    // The loop in large_body gives MAX_HELD_UNIT_BYTES / MIB + 1 paragraphs and the last argument
    // one more. Each has one 鍵, since the filler holds none.
    ASSERT_EQ(whole.records.size(), MAX_HELD_UNIT_BYTES / MIB + 2);
    EXPECT_EQ(whole.records.back(), (MatchRecord{"行" + std::to_string(whole.records.size()), 1, "終わりの鍵"}));

    // Damaged at its end, the same body gives none of its paragraphs.
    std::string damaged = large_body("<w:p>");
    // The cut falls in the closing tags, behind all the paragraphs with hits. A reader that handed
    // them on before reaching the end would give rows here.
    damaged.resize(damaged.size() - 20);
    testing::write_zip(path,
                       {{"_rels/.rels", testing::package_rels("word/document.xml")}, {"word/document.xml", damaged}});
    const testing::Reported r = testing::search_capturing(read_docx_units, path, "鍵");
    EXPECT_EQ(r.result, SearchResult{});
    testing::expect_reported(r);
}

// The lean scanner against the general one over Word bodies, whole and in
// small chunks: the same paragraphs, and where it gives up, the same so far.
TEST(DocxReader, TheLeanScannerReadsTheParagraphsTheGeneralOneReads) {
    // Two sound paragraphs open each body, so that a scanner that gives up later has something to
    // compare.
    const std::string p = docx_paragraph("見積 一") + docx_paragraph("");
    const struct {
        std::string body;
        // False where the lean scanner must give up, either at XML it leaves to the general one or
        // at an error.
        bool lean_reads_all;
    } cases[] = {
        {p + "<w:p><w:pPr><w:rPr><w:b/></w:rPr></w:pPr><w:r><w:t xml:space=\"preserve\"> a </w:t><w:tab/>"
             "<w:t>&amp;&lt;&#x1F600;</w:t><w:br/><w:instrText>PAGE</w:instrText></w:r></w:p>",
         true},
        {p + "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>セル</w:t></w:r></w:p></w:tc></w:tr></w:tbl><!-- note -->", true},
        {p + text_box_run(docx_paragraph("箱の中")), true},
        {p + "<w:p><w:del><w:r><w:delText>消</w:delText></w:r></w:del><w:r><w:t>残</w:t></w:r></w:p>", true},
        {p + "<w:p><w:r><w:ruby><w:rt><w:r><w:t>よみ</w:t></w:r></w:rt><w:rubyBase><w:r><w:t>読</w:t></w:r>"
             "</w:rubyBase></w:ruby></w:r></w:p>",
         true},
        {p + "<w:p><w:r><w:t> <w:x/> </w:t></w:r></w:p>", true},
        {p + "<w:p><w:r><w:t><![CDATA[<b>]]></w:t></w:r></w:p>", false},
        {p + "<w:p><w:r><w:t>b\r\nc</w:t></w:r></w:p>", false},
        {p + "<w:p><w:r><w:t>&nbsp;</w:t></w:r></w:p>", false},
        {p + "<w:p><w:r><w:t>b</w:x></w:r></w:p>", false},         // XML error
        {p + "<w:p><w:r><w:t>\xE6\x97</w:t></w:r></w:p>", false},  // invalid UTF-8
        // What the body's properties and field codes hold is read past, and
        // fails or is left to the general scanner as anywhere else.
        {p + "<w:p><w:pPr><w:rPr><w:b w:val=\"1\" w:val=\"0\"/></w:rPr></w:pPr></w:p>", false},
        {p + "<w:p><w:r><w:rPr><w:b></w:i></w:rPr><w:t>x</w:t></w:r></w:p>", false},
        {p + "<w:p><w:r><w:instrText>\xE6\x97</w:instrText></w:r></w:p>", false},
        {p + "<w:p><w:r><w:instrText>a\rb</w:instrText></w:r></w:p>", false},
        {p + "<w:p><w:pPr><![CDATA[x]]></w:pPr></w:p>", false},
        {p + "<w:p><w:pPr><w:rPr><w:b/></w:rPr></w:pPr>" + docx_paragraph("後") + "</w:p><w:sectPr><w:x/></w:sectPr>",
         true},
    };
    for (const auto& c : cases)
        testing::expect_lean_as_general(read_docx_body_units, testing::docx_document(c.body), c.lean_reads_all);
    // Another root is the reader's failure, the same from both.
    const std::string other = std::string("<?xml version=\"1.0\"?><w:x xmlns:w=\"urn:w\">") + p + "</w:x>";
    // The two calls differ in their last argument alone, which picks the scanner.
    EXPECT_EQ(read_docx_body_units(other, 7, true).error, read_docx_body_units(other, 7, false).error);
    // Without this check, two empty errors would pass as equal.
    EXPECT_NE(read_docx_body_units(other, 7, true).error, "");
}

// Plain bodies are read by a lean scanner; one that leaves a body part-way
// (at a CDATA section, a carriage return, a document type declaration) has
// handed nothing on: the general scanner reads it whole, every paragraph once.
TEST(DocxReader, ABodyTheLeanReadingLeavesPartWayGivesEveryParagraphOnce) {
    // Both paragraphs are read before the place where the lean scanner stops. Had it handed them
    // on already, 行1 and 行2 would appear twice in the records.
    const std::string first = docx_paragraph("鍵 一") + docx_paragraph("鍵 二");
    const struct {
        const char* name;
        std::string document;
        std::vector<MatchRecord> expected;
    } cases[] = {
        {"plain",
         testing::docx_document(first + docx_paragraph("鍵 三")),
         {{"行1", 1, "鍵 一"}, {"行2", 1, "鍵 二"}, {"行3", 1, "鍵 三"}}},
        {"CDATA",
         testing::docx_document(first + "<w:p><w:r><w:t><![CDATA[鍵 <三>]]></w:t></w:r></w:p>"),
         {{"行1", 1, "鍵 一"}, {"行2", 1, "鍵 二"}, {"行3", 1, "鍵 <三>"}}},
        {"carriage return",
         testing::docx_document(first + "<w:p><w:r><w:t>鍵\r三</w:t></w:r></w:p>"),
         {{"行1", 1, "鍵 一"}, {"行2", 1, "鍵 二"}, {"行3", 1, "鍵 三"}}},
        {"doctype",
         "<?xml version=\"1.0\"?><!DOCTYPE w:document>" +
             testing::docx_document(first).substr(testing::docx_document(first).find("<w:document")),
         {{"行1", 1, "鍵 一"}, {"行2", 1, "鍵 二"}}},
    };
    testing::TempDir dir;
    const std::string path = dir.str() + "/left.docx";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::write_zip(
            path, {{"_rels/.rels", testing::package_rels("word/document.xml")}, {"word/document.xml", c.document}});
        EXPECT_EQ(search_in_docx(path, "鍵").records, c.expected);
    }
    // Past what is held back, left at the very end: still each paragraph once.
    testing::write_zip(path,
                       {{"_rels/.rels", testing::package_rels("word/document.xml")},
                        {"word/document.xml", large_body("<w:p><w:r><w:t><![CDATA[終わりの鍵]]></w:t></w:r></w:p>")}});
    // The CDATA section comes after more text than is held back. The count below would be too high
    // if the first reading had handed on any paragraph.
    const SearchResult whole = search_in_docx(path, "鍵");
    ASSERT_EQ(whole.records.size(), MAX_HELD_UNIT_BYTES / MIB + 2);
    EXPECT_EQ(whole.records.back(), (MatchRecord{"行" + std::to_string(whole.records.size()), 1, "終わりの鍵"}));
}

TEST(DocxReader, PastALimitTheFileIsReportedAsTooLarge) {
    testing::TempDir dir;
    const std::string path = dir.str() + "/limit.docx";

    // One paragraph (with its text boxes) over the limit: no paragraph is given.
    const std::string huge((MAX_UNIT_TEXT_BYTES / 2) + 1, 'x');
    // Each half is one byte over half the limit, so neither the paragraph nor its box is too large
    // alone, and together they are. The copy in the fallback branch is not needed to pass the
    // limit.
    testing::write_zip(path, docx_package(docx_paragraph("前の鍵") + "<w:p><w:r><w:t>" + huge + "</w:t></w:r>" +
                                          text_box_run(docx_paragraph(huge)) + "</w:p>"));
    testing::Reported r = testing::search_capturing(read_docx_units, path, "鍵");
    // The paragraph before the large one holds the keyword but gives no row either, since a body
    // gives all its paragraphs or none.
    EXPECT_EQ(r.result, SearchResult{});
    testing::expect_reported(r);
    EXPECT_NE(r.err.find("MB of text"), std::string::npos) << r.err;

    // A comments part over its limit is no damage to pass over silently; the
    // paragraphs read before it stay.
    testing::write_zip(
        path,
        docx_package(docx_paragraph("本文の鍵"), {{"word/comments.xml", std::string(MAX_COMMENT_PART_BYTES + 1, 'c')}}),
        /*stored=*/true);
    r = testing::search_capturing(read_docx_units, path, "鍵");
    // By the time the comments part is refused the body has been read to its end, so its row stays
    // and the report comes on top of it.
    EXPECT_EQ(hits_of(r.result), (Hits{{"行1", 1}}));
    testing::expect_reported(r);
    EXPECT_NE(r.err.find("too large"), std::string::npos) << r.err;
}

// Written by an office suite from a hand-made source: a heading, an empty
// paragraph, a 2x2 table, a comment, and a text box that the file gives both as
// a drawing and as a legacy picture.
TEST(DocxReader, RealDocumentFromAnOfficeSuite) {
    const std::string path = std::string(LUMERITH_TEST_DATA_DIR) + "/real_ja.docx";
    const SearchResult quote = search_in_docx(path, "見積書");
    // Empty paragraphs, table cells and text box paragraphs all use up numbers, so these labels
    // check the numbering over the whole file. A text box counted twice would move or add rows.
    EXPECT_EQ(hits_of(quote), (Hits{{"行2", 1}, {"行7", 1}, {"行11", 1}, {"行12", 1}}));
    ASSERT_EQ(quote.records.size(), 4u);
    EXPECT_EQ(quote.records[0].preview, "これは日本語の段落です。見積書の金額を確認してください。");
    // Both hits are in one paragraph, which makes one record with a count of 2.
    EXPECT_EQ(hits_of(search_in_docx(path, "invoice")), (Hits{{"行4", 2}}));
    // The preview starts in the middle of a word because it shows a stretch around the hit and not
    // the whole paragraph.
    EXPECT_EQ(search_in_docx(path, "Tabbed").records.at(0).preview, "ice and another invoice. Tabbed text.");
    // The words before and after the box join, and the box's own text stays in paragraphs of its
    // own.
    EXPECT_EQ(hits_of(search_in_docx(path, "枠の前枠の後")), (Hits{{"行10", 1}}));
    EXPECT_EQ(hits_of(search_in_docx(path, "承認待ち")), (Hits{{"コメント", 1}}));
    // The comments part keeps its ampersand as an entity reference, so the plain form finds
    // nothing and the escaped form in the next search does.
    EXPECT_EQ(hits_of(search_in_docx(path, "R&D")), Hits{});
    EXPECT_EQ(hits_of(search_in_docx(path, "R&amp;D")), (Hits{{"コメント", 1}}));
    // Comment author and the paragraph's anchor are no comment text.
    EXPECT_EQ(hits_of(search_in_docx(path, "テスト")), (Hits{{"行1", 1}}));
}

}  // namespace
}  // namespace lumerith
