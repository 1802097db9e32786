// The bridge: each thread gets its own contexts of each kind, MuPDF's errors
// arrive as exceptions that keep MuPDF's code, and each kind of context words
// its failures as its callers expect.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "mupdf/mupdf.h"
#include "support/pdf_builder.h"
#include "support/temp_dir.h"
#include "text/text.h"

namespace lumerith {
namespace {

TEST(MuPdfBridge, EveryThreadHasItsOwnReadingAndWritingContext) {
    fz_context* reading = mupdf::reading_context();
    fz_context* writing = mupdf::writing_context();
    EXPECT_EQ(mupdf::reading_context(), reading);
    EXPECT_EQ(mupdf::writing_context(), writing);
    EXPECT_NE(reading, writing);
    fz_context* theirs[2] = {};
    std::thread([&] {
        theirs[0] = mupdf::reading_context();
        theirs[1] = mupdf::writing_context();
    }).join();
    EXPECT_NE(theirs[0], reading);
    EXPECT_NE(theirs[1], writing);
}

TEST(MuPdfBridge, ErrorsKeepTheirCodeAndEachContextItsWords) {
    testing::TempDir dir;
    const std::string missing = dir.str() + "/missing.pdf";
    const std::string locked = dir.str() + "/locked.pdf";
    testing::write_pdf(locked, {testing::text_page({"key"})}, {.user_password = "pw"});

    // Reading: MuPDF's own message, and its code.
    fz_context* ctx = mupdf::reading_context();
    try {
        mupdf::open_document(ctx, missing);
        ADD_FAILURE() << "a missing file opened";
    } catch (const mupdf::Error& e) {
        EXPECT_EQ(e.code, FZ_ERROR_GENERIC);
        EXPECT_NE(std::string(e.what()).find("cannot open"), std::string::npos) << e.what();
    }
    // A document that needs a password opens for reading; the reader decides.
    EXPECT_TRUE(mupdf::open_document(ctx, locked));

    // Writing: a password-protected PDF is refused, naming the file.
    fz_context* w = mupdf::writing_context();
    try {
        mupdf::open_pdf(w, locked);
        ADD_FAILURE() << "a locked PDF opened for writing";
    } catch (const mupdf::Error& e) {
        EXPECT_EQ(std::string(e.what()), "the PDF is protected by a password: " + locked);
    }
    EXPECT_THROW(mupdf::open_pdf(w, missing), mupdf::Error);
}

TEST(MuPdfBridge, InvalidUtf8FromMuPdfBecomesReplacementCharacters) {
    EXPECT_EQ(mupdf::valid_utf8("ok \xE3\x81\x82"), "ok \xE3\x81\x82");
    // A lone surrogate, as MuPDF writes whatever runes a document holds.
    const std::string fixed = mupdf::valid_utf8("a\xED\xA0\x80z");
    EXPECT_TRUE(is_valid_utf8(fixed)) << fixed;
    EXPECT_TRUE(fixed.starts_with("a\xEF\xBF\xBD") && fixed.ends_with("\xEF\xBF\xBDz")) << fixed;
}

}  // namespace
}  // namespace lumerith
