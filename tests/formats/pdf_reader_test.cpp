#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "formats/formats.h"
#include "formats/readers.h"
#include "formats/unreadable.h"
#include "mupdf/mupdf.h"
#include "search/search.h"
#include "search/worker.h"
#include "support/damaged.h"
#include "support/failures.h"
#include "support/hits.h"
#include "support/pdf_builder.h"
#include "support/single_search.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

using testing::PdfFont;
using testing::PdfNote;
using testing::PdfOptions;
using testing::PdfPage;
using testing::TempDir;
using testing::text_page;
using testing::write_pdf;

using testing::rows;
using testing::Rows;

class PdfSearch : public ::testing::Test {
protected:
    std::string make(const std::vector<PdfPage>& pages, const PdfOptions& options = {},
                     const std::string& name = "doc.pdf") {
        const std::string path = (dir.path() / name).string();
        write_pdf(path, pages, options);
        return path;
    }
    TempDir dir;
};

TEST_F(PdfSearch, PageTextAndNotesCountIntoOneRecordPreviewFromTheText) {
    const std::string path =
        make({text_page({"alpha key beta key", "second line"}, {{.contents = "a key note"}, {.contents = ""}})});
    const SearchResult r = search_in_pdf(path, "key");
    // The page's two lines end in "\n", its block in one more: one space each.
    EXPECT_EQ(rows(r), (Rows{"1:3:alpha key beta key second line "}));
    EXPECT_EQ(r.total, 3);
}

TEST_F(PdfSearch, HitsOnlyInNotesGiveAnEmptyPreview) {
    // Page 1 has no text at all, as a scan without a text layer; its note still counts.
    const std::string path = make({PdfPage{.notes = {{.contents = "key"}}},
                                   text_page({"other words"}, {{.contents = "key, key"}, {.contents = "no"}})});
    const SearchResult r = search_in_pdf(path, "key");
    EXPECT_EQ(rows(r), (Rows{"1:1:", "2:2:"}));
    EXPECT_EQ(r.total, 3);
}

TEST_F(PdfSearch, OnlyPagesWithHitsInPageOrderLabelledByNumber) {
    std::vector<PdfPage> pages;
    for (int n = 1; n <= 12; ++n)
        pages.push_back(text_page({(n == 2 || n == 5 || n == 12) ? "page with key" : "page without"}));
    const SearchResult r = search_in_pdf(make(pages), "key");
    EXPECT_EQ(rows(r), (Rows{"2:1:page with key ", "5:1:page with key ", "12:1:page with key "}));
    EXPECT_EQ(r.total, 3);
}

TEST_F(PdfSearch, NoteAuthorAndSubjectAreNotSearched) {
    const std::string path =
        make({text_page({"body"}, {{.contents = "plain remark", .author = "Zebra", .subject = "Zebra"}})});
    EXPECT_EQ(search_in_pdf(path, "Zebra"), SearchResult{});
    EXPECT_EQ(rows(search_in_pdf(path, "remark")), (Rows{"1:1:"}));
}

// What MuPDF's default plain-text extraction keeps: line breaks stay (a word
// split over two lines is not found), text outside the media box is dropped,
// ligatures come out as their letters.
TEST_F(PdfSearch, DefaultTextExtraction) {
    const std::string path = make({
        text_page({"foo", "bar"}),
        PdfPage{.lines = {{.text = "of\uFB01ce \uFB02ow", .font = PdfFont::helvetica_ligatures}}},
        PdfPage{.lines = {{.text = "inside text"},
                          {.text = "above", .y = 900},
                          {.text = "farright", .x = 650},
                          {.text = "below", .y = -30},
                          {.text = "farleft", .x = -200}}},
    });
    struct Case {
        const char* keyword;
        Rows expected;
    };
    const Case cases[] = {
        {"foobar", {}},
        {"foo", {"1:1:foo bar "}},
        {"office", {"2:1:office flow "}},
        {"flow", {"2:1:office flow "}},
        {"\uFB01", {}},
        {"inside", {"3:1:inside text "}},
        {"above", {}},
        {"farright", {}},
        {"below", {}},
        {"farleft", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(rows(search_in_pdf(path, c.keyword)), c.expected) << c.keyword;
}

TEST_F(PdfSearch, JapanesePreviewCountsCharacters) {
    std::string line;
    for (int i = 0; i < 30; ++i) line += "前";
    line += "鍵";
    for (int i = 0; i < 30; ++i) line += "後";
    const std::string path = make({PdfPage{.lines = {{.text = line, .font = PdfFont::japanese, .size = 6}}}});
    std::string expected = "1:1:";
    for (int i = 0; i < 25; ++i) expected += "前";
    expected += "鍵";
    for (int i = 0; i < 25; ++i) expected += "後";
    EXPECT_EQ(rows(search_in_pdf(path, "鍵")), (Rows{expected}));
}

TEST_F(PdfSearch, OtherDocumentKindsGiveTheirPageTextOnly) {
    // MuPDF opens more than PDF (by the name's extension); such a document has no
    // PDF annotations to walk.
    const std::string path = dir.create("drawing.svg",
                                        "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
                                        "<text x='10' y='50' font-size='12'>a key drawn</text></svg>");
    const std::string keyword = "key";
    EXPECT_EQ(rows(search_in_pdf(path, keyword)), (Rows{"1:1:a key drawn "}));
}

TEST_F(PdfSearch, DocumentWithoutPagesGivesNothingQuietly) {
    const std::string path = make({});
    ::testing::internal::CaptureStderr();
    const SearchResult r = search_in_pdf(path, "key");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(r, SearchResult{});
}

TEST_F(PdfSearch, FileThatCannotBeOpenedGivesNothingAndIsReported) {
    const std::pair<std::string, std::string> files[] = {
        {"empty.pdf", ""},
        {"text.pdf", "key key key, only text\n"},
        {"svg.pdf", "<svg xmlns='http://www.w3.org/2000/svg'><text>key</text></svg>"},
        {"png.pdf", std::string("\x89PNG\r\n\x1a\n", 8) + "key"},
    };
    std::vector<std::string> paths = {(dir.path() / "missing.pdf").string(),
                                      make({text_page({"key"})}, {.user_password = "secret"}, "locked.pdf")};
    for (const auto& [name, bytes] : files) paths.push_back(dir.create(name, bytes));
    for (const std::string& path : paths) {
        const testing::Reported r = testing::search_capturing(read_pdf_units, path, "key");
        EXPECT_EQ(r.result, SearchResult{}) << path;
        EXPECT_NE(r.err.find("PDF search of " + path), std::string::npos) << r.err;
    }
}

TEST_F(PdfSearch, DamageThatMuPdfRepairsIsRead) {
    // Without its cross-reference table and trailer, MuPDF rebuilds the file from its objects.
    const std::string pdf = testing::read_file(make({text_page({"one"}), text_page({"key"})}));
    const std::string cut = pdf.substr(0, pdf.rfind("\nxref"));
    ASSERT_LT(cut.size(), pdf.size());
    EXPECT_EQ(rows(search_in_pdf(dir.create("cut.pdf", cut), "key")), (Rows{"2:1:key "}));
}

TEST_F(PdfSearch, PageThatCannotBeLoadedCostsTheWholeFile) {
    std::vector<PdfPage> pages = {text_page({"key"}), text_page({"key"}), text_page({"key"}), text_page({"key"})};
    pages[2].broken = true;
    const std::string path = make(pages);
    EXPECT_THROW(search_in_pdf(path, "key"), UnreadableFile);

    // The worker reports it and lists nothing for the file, not even pages 1 and 2.
    const std::string good = make({text_page({"key"})}, {}, "good.pdf");
    ResultQueue queue;
    const std::atomic<bool> cancel{false};
    run_search_worker({"key"}, SearchMode::any_keyword, {path, good}, queue, cancel);
    const auto messages = queue.take_all();
    const std::string err = testing::failure_lines(messages);
    EXPECT_NE(err.find(path), std::string::npos) << err;
    Rows listed;
    for (const SearchMessage& m : messages)
        if (m.tag == SearchMessage::Tag::row) listed.push_back(m.row.path + ":" + m.row.location);
    EXPECT_EQ(listed, (Rows{good + ":1"}));
}

// Runs the worker over `files` and returns "path:label" for every row, with
// the lines its failures give on the error stream and how many files it could
// not read.
struct WorkerRun {
    Rows listed;
    std::string err;
    long long failed = 0;
};
WorkerRun run_worker(const std::vector<std::string>& files) {
    ResultQueue queue;
    const std::atomic<bool> cancel{false};
    run_search_worker({"key"}, SearchMode::any_keyword, files, queue, cancel);
    WorkerRun run;
    const auto messages = queue.take_all();
    run.err = testing::failure_lines(messages);
    for (const SearchMessage& m : messages) {
        if (m.tag == SearchMessage::Tag::row) run.listed.push_back(m.row.path + ":" + m.row.location);
        if (m.tag == SearchMessage::Tag::done) run.failed = m.done.failed_files;
    }
    return run;
}

// A page tree of one page (object 3) under the root node (object 2), the
// page's content (object 4) and font (object 5), and `extra` objects.
std::vector<testing::RawObject> one_page_objects(const std::string& kids, const std::string& count,
                                                 std::vector<testing::RawObject> extra = {}) {
    const std::string content = "BT /F1 12 Tf 72 720 Td (a key text) Tj ET";
    std::vector<testing::RawObject> objects{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [" + kids + "] /Count " + count + " >>"},
        {3,
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
         "/Contents 4 0 R >>"},
        {4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"},
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
    };
    objects.insert(objects.end(), extra.begin(), extra.end());
    return objects;
}

TEST_F(PdfSearch, BrokenStructuresEndAsMuPdfReportsThemAndTheSearchGoesOn) {
    const std::string good = make({text_page({"key"})}, {}, "good.pdf");
    // A page-tree node whose kids lead back to the root, and a root that is its own kid.
    const std::string cycle = dir.create(
        "cycle.pdf", testing::raw_pdf(one_page_objects(
                         "3 0 R 6 0 R", "3", {{6, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 2 >>"}})));
    const std::string own_kid = dir.create("own_kid.pdf", testing::raw_pdf(one_page_objects("2 0 R 3 0 R", "2")));
    for (const std::string& broken : {cycle, own_kid}) {
        SCOPED_TRACE(broken);
        const WorkerRun run = run_worker({broken, good});
        EXPECT_NE(run.err.find("cycle in page tree"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(broken), std::string::npos) << run.err;
        EXPECT_EQ(run.listed, (Rows{good + ":1"}));
        EXPECT_EQ(run.failed, 1);
    }

    // An object stream (6) that the cross-reference stream says lies inside
    // itself: MuPDF notices, rebuilds the cross references from the file and
    // reads the page.
    const std::string header = "5 0 ";
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    std::vector<testing::RawObject> objects = one_page_objects("3 0 R", "1");
    objects.erase(objects.begin() + 4);  // the font lives in the object stream
    objects.push_back({6, "<< /Type /ObjStm /N 1 /First " + std::to_string(header.size()) + " /Length " +
                              std::to_string(header.size() + font.size()) + " >>\nstream\n" + header + font +
                              "\nendstream"});
    const std::string self = dir.create("objstm.pdf", testing::raw_pdf(objects, {{5, 6, 0}, {6, 6, 0}}));
    const WorkerRun run = run_worker({self, good});
    EXPECT_EQ(run.listed, (Rows{self + ":1", good + ":1"}));
    EXPECT_EQ(run.failed, 0);
}

TEST_F(PdfSearch, ImageBeyondTheMemoryLimitMakesTheFileUnreadable) {
    // MuPDF decodes an image given inline in the page content whole, before
    // any device could pass it over; this one states 1.6 GB of pixels.
    const std::string content =
        "BI /W 40000 /H 40000 /CS /G /BPC 8 ID\nxxxx\nEI BT /F1 12 Tf 72 720 Td (a key text) Tj ET";
    std::vector<testing::RawObject> objects = one_page_objects("3 0 R", "1");
    objects[3].body = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
    const std::string huge = dir.create("inline.pdf", testing::raw_pdf(objects));
    const std::string good = make({text_page({"key"})}, {}, "good.pdf");
    const WorkerRun run = run_worker({huge, good});
    EXPECT_NE(run.err.find("memory limit"), std::string::npos) << run.err;
    EXPECT_EQ(run.listed, (Rows{good + ":1"}));
    EXPECT_EQ(run.failed, 1);
}

TEST_F(PdfSearch, TwoThreadsSearchingAtOnceAgreeWithOneThread) {
    std::vector<std::string> paths;
    for (int f = 0; f < 3; ++f) {
        std::vector<PdfPage> pages;
        for (int p = 0; p <= f + 2; ++p)
            pages.push_back(text_page({p % 2 ? "key on an odd page" : "even page"}, {{.contents = "key"}}));
        paths.push_back(make(pages, {}, "doc" + std::to_string(f) + ".pdf"));
    }
    std::vector<SearchResult> expected;
    for (const std::string& p : paths) expected.push_back(search_in_pdf(p, "key"));

    std::atomic<int> mismatches{0};
    auto search_repeatedly = [&] {
        for (int round = 0; round < 20; ++round)
            for (std::size_t i = 0; i < paths.size(); ++i)
                if (search_in_pdf(paths[i], "key") != expected[i]) ++mismatches;
    };
    std::thread a(search_repeatedly);
    std::thread b(search_repeatedly);
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// Each thread's MuPDF memory budget goes once the thread has ended and its
// blocks are freed; kept for ever, every search's threads would leave theirs.
TEST_F(PdfSearch, EndedThreadsLeaveNoMemoryBudgetsBehind) {
    const std::string path = make({text_page({"key on a page"}, {{.contents = "key"}})});
    const SearchResult expected = search_in_pdf(path, "key");
    const std::size_t before = mupdf::budgets_alive();
    for (int t = 0; t < 8; ++t) std::thread([&] { EXPECT_EQ(search_in_pdf(path, "key"), expected); }).join();
    EXPECT_LE(mupdf::budgets_alive(), before + 1);
}

// PDFs written by an office suite from a Japanese and English document
// (real_ja.pdf: three pages of text, one comment exported as a note on page 2;
// real_ja_sheet.pdf: two worksheets, one page each).
TEST(RealPdfs, KnownWordsOnTheirPages) {
    const std::string text = LUMERITH_TEST_DATA_DIR "/real_ja.pdf";
    const std::string sheet = LUMERITH_TEST_DATA_DIR "/real_ja_sheet.pdf";
    struct Case {
        std::string path;
        const char* keyword;
        Rows expected;
    };
    const Case cases[] = {
        {text,
         "見積",
         {"1:2:見積書 Quarterly estimate 株式会社",
          "3:1:第三章 付録 Appendix 見積の有効期限は発行日から三十日です。Valid fo"}},
        {text, "社外秘", {"2:1:erms and conditions この文書は社外秘です。Confidential: do not d"}},
        {text, "承認待ち", {"2:1:"}},
        {text, "Appendix", {"3:1:第三章 付録 Appendix 見積の有効期限は発行日から三十日です。Valid"}},
        {text, "山田", {}},
        {sheet,
         "りんご",
         {"1:1: Page 1 品名 数量 Remarks りんご 12 apple crate みかん 30 o",
          "2:1: 倉庫 東京 warehouse stock りんご 7 "}},
        {sheet, "crate", {"1:2:数量 Remarks りんご 12 apple crate みかん 30 orange crate "}},
    };
    for (const Case& c : cases) EXPECT_EQ(rows(search_in_pdf(c.path, c.keyword)), c.expected) << c.keyword;
}

}  // namespace
}  // namespace lumerith
