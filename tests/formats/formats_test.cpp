// The table of formats: one row per extension gives both the extensions a
// search collects and the reader of each file.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <cerrno>
#include <functional>
#include <new>

#include "formats/detail/ooxml.h"
#include "formats/detail/zip_archive.h"
#include "formats/formats.h"
#include "formats/limits.h"
#include "formats/readers.h"
#include "formats/unreadable.h"
#include "mupdf/mupdf.h"
#include "support/office_builder.h"
#include "support/pdf_builder.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

// Looks at the table from three sides: the two extension sets, what collected() takes with its
// flag off and on, and the reader chosen for a path. The last loop walks formats() itself, so rows
// without a case of their own are checked too.
TEST(Formats, TheTableGivesTheExtensionsAndTheReaders) {
    std::set<std::string, std::less<>> expected{".pdf", ".docx", ".xlsx", ".csv", ".txt",
                                                ".md",  ".html", ".htm",  ".xml"};
    // Without HAS_PPTX the extension must be absent from the set, and the "/d/s.pptx" case below
    // must get no reader.
    if (HAS_PPTX) expected.insert(".pptx");
    EXPECT_EQ(TARGET_EXTS, expected);
    // Pictures only while they are read by character recognition.
    const std::set<std::string, std::less<>> pictures{".png", ".jpg", ".jpeg", ".tif", ".tiff"};
    EXPECT_EQ(OCR_EXTS, pictures);
    // Each tuple holds an extension, the flag and the expected answer: .pdf is taken either way,
    // .tiff only with the flag, and .gif never, being in neither set. The first element names
    // std::tuple, which fixes the type for the bare braces after it.
    for (const auto& [ext, ocr, taken] : {std::tuple{".pdf", false, true},
                                          {".pdf", true, true},
                                          {".tiff", false, false},
                                          {".tiff", true, true},
                                          {".gif", true, false}})
        EXPECT_EQ(collected(ext, ocr), taken) << ext << ocr;

    // The paths mix upper and lower case because the lookup must ignore it. In "/d.pdf/x" the dot
    // belongs to the folder, so the file has no extension and no reader.
    struct Case {
        const char* path;
        UnitReader reader;
    } cases[] = {
        {"/d/a.pdf", read_pdf_units},
        {"/d/B.DOCX", read_docx_units},
        {"/d/c.xlsx", read_xlsx_units},
        {"/d/n.Md", read_text_units},
        {"/d/p.htm", read_text_units},
        {"/d/q.xml", read_text_units},
        {"/d/s.pptx", HAS_PPTX ? read_pptx_units : nullptr},
        {"/d/fax.TIF", read_image_units},
        {"/d/old.doc", nullptr},
        {"/d/no_extension", nullptr},
        {"/d.pdf/x", nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(reader_for(c.path), c.reader) << c.path;
    for (const Format& f : formats()) {
        // Unequal bools mean exactly one is true: a row found in both sets, or in neither, fails.
        EXPECT_NE(TARGET_EXTS.contains(f.extension), OCR_EXTS.contains(f.extension)) << f.extension;
        // Comparing addresses asks for the very row of the table. Two rows with the same extension
        // would fail here, since the lookup can return only one of them.
        EXPECT_EQ(format_for(std::string("/x/file") + std::string(f.extension)), &f) << f.extension;
    }
}

// The failures of the moment (memory, descriptors, an interrupted read) are
// marked so, each in the words it had; the file's own verdicts are not.
TEST(Formats, FailuresOfTheMomentAreMarkedAndKeepTheirWords) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        FailureKind kind;
        const char* text;
        bool transient;
    };
    const Case cases[] = {
        {"no memory", [] { throw std::bad_alloc(); }, FailureKind::too_large,
         "the file is too large to search: there is not enough memory", true},
        {"MuPDF out of memory", [] { throw mupdf::Error(FZ_ERROR_MEMORY, "x"); }, FailureKind::too_large,
         "the file is too large to search: it cannot be opened as a PDF document within the memory limit of 1024 MB",
         true},
        {"no descriptor", [] { throw ZipError("Too many open files", FailureKind::unreadable, true); },
         FailureKind::unreadable, "the file cannot be read: Too many open files", true},
        {"past a limit", [] { throw TooLargeError("the part x is too large"); }, FailureKind::too_large,
         "the file is too large to search: the part x is too large", false},
        {"damaged", [] { throw DocumentError("slide 2 is missing"); }, FailureKind::damaged,
         "the file is damaged: slide 2 is missing", false},
        {"damaged archive", [] { throw ZipError("its ZIP directory is inconsistent"); }, FailureKind::damaged,
         "the file is damaged: its ZIP directory is inconsistent", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.fail();
        } catch (...) {
            // Neither call is handed the exception, so both must run inside this handler, while it
            // is still the current one.
            EXPECT_EQ(transient_current(), c.transient);
            // "workbook" shows up in no expected text; even the MuPDF row keeps speaking of a PDF
            // document.
            const PlainReason r = plain_reason_of_current("workbook");
            EXPECT_EQ(r.kind, c.kind);
            EXPECT_EQ(r.text, c.text);
            EXPECT_EQ(r.transient, c.transient);
        }
    }
    for (const int code : {EMFILE, ENFILE, ENOMEM, EINTR, EIO}) EXPECT_TRUE(transient_errno(code)) << code;
    for (const int code : {0, EACCES, ENOENT, EISDIR, EPERM}) EXPECT_FALSE(transient_errno(code)) << code;
}

// Says no at its `stop_at`-th unit (a PAUSE not counted) and counts every
// call that still comes after that.
class StoppingSink final : public UnitSink {
public:
    explicit StoppingSink(int stop_at) : stop_at_(stop_at) {}
    bool on_unit(const TextUnit& u) override {
        // Tested before counting, so the unit that reaches the limit is not a late call itself.
        // With stop_at 2, the second unit gets the no, and a third call, even a PAUSE, finds 2 >=
        // 2 and counts as late.
        if (units >= stop_at_) ++calls_after;
        if (!is_pause(u)) ++units;
        return units < stop_at_;
    }
    // Counts at any time, so calls_after == 0 also proves that no failure was reported before the
    // stop.
    void on_failure(const FileFailure&) noexcept override { ++calls_after; }
    int units = 0;
    int calls_after = 0;

private:
    int stop_at_;
};

TEST(Formats, EveryReaderStopsAtTheSinksFirstNo) {
    using namespace testing;
    TempDir d;
    // Four units each, over two sheets or slides where the format has them.
    std::vector<std::string> paths{d.create("a.txt", "one\ntwo\nthree\nfour\n")};
    paths.push_back(d.str() + "/a.pdf");
    write_pdf(paths.back(), {text_page({"one"}), text_page({"two"}), text_page({"three"}), text_page({"four"})});
    paths.push_back(d.str() + "/a.docx");
    write_zip(paths.back(), docx_package(docx_paragraph("one") + docx_paragraph("two") + docx_paragraph("three"),
                                         {{"word/comments.xml", docx_comments({"four"})}}));
    paths.push_back(d.str() + "/a.xlsx");
    write_zip(paths.back(),
              xlsx_package({{"S1", xlsx_worksheet(xlsx_row(1, xlsx_inline("A1", "one") + xlsx_inline("B1", "two")))},
                            {"S2", xlsx_worksheet(xlsx_row(1, xlsx_inline("A1", "three")) +
                                                  xlsx_row(2, xlsx_inline("A2", "four")))}}));
    // A .pptx path may be listed only when it has a reader, because the loop below calls the
    // result of reader_for unchecked.
    if (HAS_PPTX) {
        paths.push_back(d.str() + "/a.pptx");
        write_zip(paths.back(),
                  pptx_package({{pptx_shape("one") + pptx_shape("two")}, {pptx_shape("three"), pptx_shape("four")}}));
    }
    for (const std::string& path : paths) {
        // Stopping at 2 falls on the last unit of the first sheet or slide, and at 3 just before
        // the comments part of the .docx. The limit of 5 is never reached: min(5, 4) = 4 shows
        // that each file really yields four units.
        for (const int stop_at : {1, 2, 3, 4, 5}) {
            SCOPED_TRACE(path + " stopped at unit " + std::to_string(stop_at));
            StoppingSink sink(stop_at);
            // Nothing is caught here, so a reader that answers the no by throwing fails the test
            // too.
            reader_for(path)(path, sink, {});
            EXPECT_EQ(sink.units, std::min(stop_at, 4));
            EXPECT_EQ(sink.calls_after, 0);
        }
    }
}

}  // namespace
}  // namespace lumerith
