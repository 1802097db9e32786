/*
 * Checks how the text of a .pptx becomes search records: which shapes, notes pages and comment
 * parts give one, under which label, in which order and with which preview. Most tests build a
 * package from XML snippets, write it as a zip into a temporary folder, search it by path and
 * compare label and count pairs through hits_of. The order of those pairs is part of the
 * comparison. Tests of broken files that must be reported go through helpers that take
 * read_pptx_units and return a Reported; there the records found before the failure matter as much
 * as the report. The last test reads a finished file from the test data folder instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "formats/formats.h"
#include "formats/limits.h"
#include "formats/readers.h"
#include "search/search.h"
#include "support/damaged.h"
#include "support/hits.h"
#include "support/office_builder.h"
#include "support/single_search.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

using testing::Hits;
using testing::hits_of;
using testing::pptx_group;
using testing::pptx_package;
using testing::pptx_shape;
using testing::pptx_shape_xml;
using testing::pptx_table;
using testing::PptxSlide;
using testing::ZipEntries;

// A comment part holding one comment.
const auto& comment_part = testing::pptx_comments;

// One row of the table below. A slide is written as its shapes, then optionally its notes, a
// hidden flag and a part name; leaving the notes out or giving nullopt means that the slide has no
// notes page.
struct SlideCase {
    const char* name;
    std::vector<PptxSlide> slides;
    // Parts added to the package beside the slides, as path and content. Their order matters,
    // because comment parts are expected in archive order: comment3.xml listed first gives its
    // record first.
    ZipEntries extra;
    std::string keyword;
    // Label and count of each record, in order. An empty list means that the keyword must not be
    // found.
    Hits expected;
};

// The rows fix where text joins and where it breaks. Runs and fields join, so "B7C" is found
// across a field, while shapes, paragraphs and table cells keep "ABCD" or "AB" apart. A record
// stands for one shape or one notes page, and its count is the occurrences inside it: with "題の鍵",
// "他" and the notes "鍵のメモ、鍵", the first shape gives 1, the second no record and the notes give 2.
TEST(PptxReader, ShapesNotesAndCommentsGiveRecordsInPresentationOrder) {
    const SlideCase cases[] = {
        {"two shapes on one slide give two records",
         {{pptx_shape("題")}, {pptx_shape("鍵") + pptx_shape("と鍵")}},
         {},
         "鍵",
         {{"スライド2", 1}, {"スライド2", 1}}},
        {"a keyword split between two shapes is not found",
         {{pptx_shape("前AB") + pptx_shape("CD後")}},
         {},
         "ABCD",
         {}},
        {"a keyword split between two paragraphs is not found", {{pptx_shape("前AB\nCD後")}}, {}, "ABCD", {}},
        {"runs, fields and line breaks",
         {{pptx_shape_xml("<a:p><a:r><a:t>A</a:t></a:r><a:br/><a:r><a:t>B</a:t></a:r>"
                          "<a:fld id=\"{1}\" type=\"slidenum\"><a:t>7</a:t></a:fld><a:r><a:t>C</a:t></a:r></a:p>")}},
         {},
         "B7C",
         {{"スライド1", 1}}},
        {"the notes record follows the slide's shape records",
         {{pptx_shape("題の鍵") + pptx_shape("他"), pptx_shape("鍵のメモ、鍵")}},
         {},
         "鍵",
         {{"スライド1", 1}, {"スライド1 ノート", 2}}},
        {"a keyword split between two notes shapes is not found",
         {{pptx_shape("x"), pptx_shape("AB") + pptx_shape("CD")}},
         {},
         "ABCD",
         {}},
        {"a slide without notes page borrows none",
         {{pptx_shape("x")}, {pptx_shape("y"), pptx_shape("鍵")}},
         {},
         "鍵",
         {{"スライド2 ノート", 1}}},
        {"a hidden first slide is slide 1",
         {{pptx_shape("鍵"), std::nullopt, true}, {pptx_shape("鍵")}},
         {},
         "鍵",
         {{"スライド1", 1}, {"スライド2", 1}}},
        {"slides are numbered by the slide list, not by part name",
         {{pptx_shape("一"), std::nullopt, false, "ppt/slides/slide3.xml"},
          {pptx_shape("二の鍵"), std::nullopt, false, "ppt/slides/slide1.xml"}},
         {},
         "鍵",
         {{"スライド2", 1}}},
        {"group members are shapes of their own, depth first",
         {{pptx_group(pptx_shape("鍵") + pptx_group(pptx_shape("鍵鍵")) + testing::pptx_picture()) +
           pptx_shape("鍵鍵鍵")}},
         {},
         "鍵",
         {{"スライド1", 1}, {"スライド1", 2}, {"スライド1", 3}}},
        {"a table is one shape", {{pptx_table({{"鍵", "A"}, {"B", "鍵"}})}}, {}, "鍵", {{"スライド1", 2}}},
        {"table cells are separate lines", {{pptx_table({{"A", "B"}})}}, {}, "AB", {}},
        {"pictures carry no text", {{testing::pptx_picture()}}, {}, "picture", {}},
        {"alternate content counts once",
         {{"<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
           "<mc:Choice Requires=\"p14\">" +
           pptx_shape("鍵") + "</mc:Choice><mc:Fallback>" + pptx_shape("鍵") + "</mc:Fallback></mc:AlternateContent>"}},
         {},
         "鍵",
         {{"スライド1", 1}}},
        {"comment parts in archive order, after the slides",
         {{pptx_shape("鍵")}},
         {{"ppt/comments/comment3.xml", comment_part("鍵鍵")},
          {"ppt/comments/comment2.xml", comment_part("なし")},
          {"ppt/comments/comment1.xml", comment_part("鍵")}},
         "鍵",
         {{"スライド1", 1}, {"コメント", 2}, {"コメント", 1}}},
        {"only ppt/comments/comment*.xml parts are searched",
         {{pptx_shape("x")}},
         {{"ppt/comments/Comment1.xml", comment_part("鍵")},
          {"ppt/comments/modernComment_100_5A1B2C3D.xml", comment_part("鍵")},
          {"ppt/comments/comment1.xml.bak", comment_part("鍵")},
          {"ppt/commentAuthors.xml", comment_part("鍵")}},
         "鍵",
         {}},
        {"comment entity references stay as written",
         {{pptx_shape("x")}},
         {{"ppt/comments/comment1.xml", comment_part("R&D")}},
         "R&amp;D",
         {{"コメント", 1}}},
    };
    testing::TempDir dir;
    for (const SlideCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share this path, so a row has to be searched before the next one is written
        // over it.
        const std::string path = dir.str() + "/case.pptx";
        testing::write_zip(path, pptx_package(c.slides, c.extra));
        EXPECT_EQ(hits_of(search_in_pptx(path, c.keyword)), c.expected);
    }
}

TEST(PptxReader, DeeplyNestedGroupsDoNotExhaustTheStack) {
    // Deep enough that a reader using one call frame per open element would run out of stack.
    constexpr int DEPTH = 200000;
    std::string shapes;
    for (int i = 0; i < DEPTH; ++i) shapes += "<p:grpSp>";
    shapes += pptx_shape("鍵");
    for (int i = 0; i < DEPTH; ++i) shapes += "</p:grpSp>";
    testing::TempDir dir;
    const std::string path = dir.str() + "/deep.pptx";
    // One shape sits inside the innermost group and one after the last closing tag. The second
    // record shows that the reader has come back out of all the levels and goes on with the slide.
    testing::write_zip(path, pptx_package({{shapes + pptx_shape("鍵")}}));
    EXPECT_EQ(hits_of(search_in_pptx(path, "鍵")), (Hits{{"スライド1", 1}, {"スライド1", 1}}));
}

TEST(PptxReader, PreviewsComeFromTheShapeTheNotesOrTheCommentPart) {
    testing::TempDir dir;
    const std::string path = dir.str() + "/p.pptx";
    testing::write_zip(
        path, pptx_package({{pptx_shape("題\n本文の鍵") + pptx_table({{"表の鍵", "隣"}}), pptx_shape("メモの鍵")}},
                           {{"ppt/comments/comment1.xml", comment_part("指摘の鍵")}}));
    const SearchResult r = search_in_pptx(path, "鍵");
    // The records are indexed below, so a mismatch has to end the test here.
    ASSERT_EQ(hits_of(r), (Hits{{"スライド1", 1}, {"スライド1", 1}, {"スライド1 ノート", 1}, {"コメント", 1}}));
    // A paragraph end inside a shape shows as one space, and so does the gap between two table
    // cells in the next line.
    EXPECT_EQ(r.records[0].preview, "題 本文の鍵");
    EXPECT_EQ(r.records[1].preview, "表の鍵 隣");
    // The slide picture placeholder of the notes page has no text body and
    // adds nothing: the notes text starts with the first text shape.
    EXPECT_EQ(r.records[2].preview, "メモの鍵 ");
    EXPECT_EQ(r.records[3].preview, " 指摘の鍵");
}

// A ruby: the reading above, the base text on the line.
std::string ruby(std::string_view base, std::string_view reading) {
    // The reading and the base text both sit in a:r and a:t elements, so they can be told apart
    // only by the a:rt or a:rubyBase around them. The reading comes first in the XML although it
    // is the second argument.
    return "<a:ruby><a:rubyPr algn=\"ctr\" hps=\"1000\"/><a:rt><a:r><a:rPr lang=\"ja-JP\" sz=\"1000\"/><a:t>" +
           std::string(reading) + "</a:t></a:r></a:rt><a:rubyBase><a:r><a:rPr lang=\"ja-JP\"/><a:t>" +
           std::string(base) + "</a:t></a:r></a:rubyBase></a:ruby>";
}

// The keyword runs over three pieces: a ruby inside a run, a ruby directly in the paragraph and a
// plain run. It is found only if the base texts join with neither a reading nor a break between
// them.
TEST(PptxReader, RubyReadsAsItsBaseTextWithoutTheReading) {
    // Within a run and directly within the paragraph.
    const std::string paragraph = "<a:p><a:r><a:rPr lang=\"ja-JP\"/>" + ruby("担当者", "たんとうしゃ") + "</a:r>" +
                                  ruby("氏名", "しめい") + "<a:r><a:t>欄</a:t></a:r></a:p>";
    testing::TempDir dir;
    const std::string path = dir.str() + "/ruby.pptx";
    // The same paragraph serves as slide and as notes, so both must treat ruby alike; the zero
    // totals at the end cover both as well.
    testing::write_zip(path, pptx_package({{pptx_shape_xml(paragraph), pptx_shape_xml(paragraph)}}));
    const SearchResult r = search_in_pptx(path, "担当者氏名欄");
    EXPECT_EQ(hits_of(r), (Hits{{"スライド1", 1}, {"スライド1 ノート", 1}}));
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_EQ(r.records[0].preview, "担当者氏名欄");
    for (const char* reading : {"たんとうしゃ", "しめい"}) EXPECT_EQ(search_in_pptx(path, reading).total, 0) << reading;
}

TEST(PptxReader, FailuresInNotesOrOneCommentPartAreIgnoredSilently) {
    testing::TempDir dir;
    const std::string path = dir.str() + "/n.pptx";
    ZipEntries entries = pptx_package(
        {{pptx_shape("鍵"), pptx_shape("メモの鍵")}, {pptx_shape("二の鍵")}},
        {{"ppt/comments/comment1.xml", comment_part("MARK鍵")}, {"ppt/comments/comment2.xml", comment_part("鍵")}});
    for (auto& [name, bytes] : entries) {
        // The notes text holds the keyword, so a reader that kept what it had read before the cut
        // would show an extra record.
        if (name == "ppt/notesSlides/notesSlide1.xml") bytes.resize(bytes.size() - 20);  // not well-formed
    }
    // Stored without compression, so that MARK stands in the archive as plain bytes and can be
    // found there. It occurs in comment1.xml alone, which leaves comment2.xml intact.
    testing::write_zip(path, entries, /*stored=*/true);
    testing::damage_stored_bytes(path, "MARK");
    ::testing::internal::CaptureStderr();
    const SearchResult r = search_in_pptx(path, "鍵");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // Slide 2 is still read after the broken notes of slide 1, and the one comment record comes
    // from comment2.xml.
    EXPECT_EQ(hits_of(r), (Hits{{"スライド1", 1}, {"スライド2", 1}, {"コメント", 1}}));
}

TEST(PptxReader, FileThatIsNoPresentationReportsAndKeepsWhatWasFound) {
    // This comment holds the keyword, so its absence from the expected hits proves that comments
    // are not searched once the slides have failed.
    const ZipEntries comment{{"ppt/comments/comment1.xml", comment_part("鍵")}};
    ZipEntries missing_slide = pptx_package({{pptx_shape("一の鍵")}, {pptx_shape("二の鍵")}}, comment);
    // The part goes, but the package was built for two slides and its slide list still names it.
    std::erase_if(missing_slide, [](const auto& e) { return e.first == "ppt/slides/slide2.xml"; });
    ZipEntries damaged_slide = pptx_package({{pptx_shape("一の鍵")}, {pptx_shape("二の鍵")}}, comment);
    for (auto& [name, bytes] : damaged_slide) {
        // The stray "<" comes near the end, after the text of the shape. The keyword on slide 2
        // has then already been passed, yet the slide must give no record.
        if (name == "ppt/slides/slide2.xml") bytes.insert(bytes.size() - 10, "<");
    }
    const struct {
        const char* name;
        ZipEntries entries;  // empty: not an archive at all
        Hits expected;
    } cases[] = {
        {"not an archive", {}, {}},
        {"an archive without a presentation", comment, {}},
        {"a Word document under a presentation name",
         testing::docx_package(testing::docx_paragraph("鍵"), comment),
         {}},
        {"a missing slide ends the search, comments skipped", missing_slide, {{"スライド1", 1}}},
        {"a damaged slide ends the search, comments skipped", damaged_slide, {{"スライド1", 1}}},
    };
    testing::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::Reported r = testing::search_package(dir, "bad.pptx", c.entries, read_pptx_units, "鍵");
        EXPECT_EQ(hits_of(r.result), c.expected);
        // Asked of every case, since an empty result by itself looks the same as a good file
        // without a hit.
        testing::expect_reported(r);
    }
}

TEST(PptxReader, NotesTakeOnlyShapesWithATextBody) {
    // Every notes page starts with the slide picture placeholder, which has no
    // text body: it adds nothing. A text box with an empty text body still
    // takes its line.
    const struct {
        const char* name;
        std::string notes;
        std::string keyword;
        // Rows in the form label:count:preview, so that the spaces in the preview are compared
        // too. In " 鍵 " the first space is the line of the empty text body and the last one the
        // end of the line with the keyword.
        testing::Rows expected;
    } cases[] = {
        {"the placeholder adds nothing", pptx_shape("メモの鍵"), "鍵", {"スライド1 ノート:1:メモの鍵 "}},
        {"an empty text body takes its line",
         pptx_shape_xml("<a:p/>") + pptx_shape("鍵"),
         "鍵",
         {"スライド1 ノート:1: 鍵 "}},
        {"a table takes part", pptx_table({{"表の鍵"}}), "鍵", {"スライド1 ノート:1:表の鍵 "}},
        {"shapes without a text body only: no notes", testing::pptx_picture(), "picture", {}},
    };
    testing::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.str() + "/notes.pptx";
        // The slide's own shape lacks the keywords, so any row must come from the notes.
        testing::write_zip(path, pptx_package({{pptx_shape("題"), c.notes}}));
        EXPECT_EQ(testing::rows(search_in_pptx(path, c.keyword)), c.expected);
    }
}

TEST(PptxReader, SlideWithMoreTextThanIsHeldGivesAllOrNothing) {
    const std::string filler(MIB, 'x');
    std::string shapes;
    // Each shape holds a little over 1 MiB and the loop runs once more than the limit has whole
    // MiB, so the slide's text exceeds the limit. With a limit of 4 MiB, i would go from 0 to 4:
    // five shapes, the same number as count below.
    for (std::size_t i = 0; i * MIB <= MAX_HELD_UNIT_BYTES; ++i) shapes += pptx_shape("鍵" + filler);
    const std::size_t count = MAX_HELD_UNIT_BYTES / MIB + 1;
    ZipEntries entries = pptx_package({{pptx_shape("一の鍵")}, {shapes + pptx_shape("最後の鍵")}},
                                      {{"ppt/comments/comment1.xml", comment_part("鍵")}});
    testing::TempDir dir;
    const std::string path = dir.str() + "/large.pptx";
    testing::write_zip(path, entries);
    Hits expected{{"スライド1", 1}};
    // Runs count + 1 times: once for each large shape and once for the short one that ends the
    // slide.
    for (std::size_t i = 0; i <= count; ++i) expected.emplace_back("スライド2", 1);
    expected.emplace_back("コメント", 1);
    EXPECT_EQ(hits_of(search_in_pptx(path, "鍵")), expected);

    // Damaged at its end, the large slide gives none of its shapes.
    for (auto& [name, bytes] : entries)
        if (name == "ppt/slides/slide2.xml") bytes.resize(bytes.size() - 30);
    testing::write_zip(path, entries);
    // The same slide gave all its shapes when intact. Now many complete shapes come before the cut
    // and still none may appear, so shapes cannot be handed on before the slide has been read to
    // its end.
    const testing::Reported r = testing::search_capturing(read_pptx_units, path, "鍵");
    EXPECT_EQ(hits_of(r.result), (Hits{{"スライド1", 1}}));
    testing::expect_reported(r);
}

// Written by an office suite from a hand-made source: a title and a text box
// with speaker notes and a comment on slide 1, a hidden slide 2 with a table,
// a group of two shapes and a text box on slide 3.
TEST(PptxReader, RealPresentationFromAnOfficeSuite) {
    const std::string path = std::string(LUMERITH_TEST_DATA_DIR) + "/real_ja.pptx";
    const SearchResult quote = search_in_pptx(path, "見積書");
    // The hidden slide keeps its number, so the text box after it counts as slide 3.
    EXPECT_EQ(hits_of(quote),
              (Hits{{"スライド1", 1}, {"スライド1 ノート", 1}, {"スライド2", 1}, {"スライド3", 2}, {"コメント", 1}}));
    ASSERT_EQ(quote.records.size(), 5u);
    EXPECT_EQ(quote.records[0].preview, "見積書の確認をお願いします。 Quarterly inv");
    // The slide picture placeholder of the notes page adds nothing.
    EXPECT_EQ(quote.records[1].preview, "発表者メモ：見積書を配布する。 ");
    EXPECT_EQ(quote.records[2].preview, "品目 金額 見積書 1200円");
    EXPECT_EQ(hits_of(search_in_pptx(path, "invoice")), (Hits{{"スライド1", 1}, {"スライド3", 1}}));
    // Two records of 1 rather than one record of 2: the shapes of a group are searched separately.
    EXPECT_EQ(hits_of(search_in_pptx(path, "グループ内の図形")), (Hits{{"スライド3", 1}, {"スライド3", 1}}));
    EXPECT_EQ(hits_of(search_in_pptx(path, "2024年度")), (Hits{{"スライド1", 1}}));
    EXPECT_EQ(hits_of(search_in_pptx(path, "レビュー担当")), Hits{});
}

}  // namespace
}  // namespace lumerith
