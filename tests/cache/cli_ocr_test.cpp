// Pictures read by character recognition, from lumerith-search --ocr: the
// rows of scanned PDFs and image files with the mark of recognised text,
// nothing changed for files with text or with the choice off, a second
// search served by the cache, and the failures, each in one line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cache_fixture.h"
#include "support/pdf_builder.h"
#include "support/process.h"
#include "support/scan_builder.h"
#include "support/temp_dir.h"

namespace lumerith::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

ProcessResult search(const std::string& cache_home, std::vector<std::string> args,
                     const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv{"env", "XDG_CACHE_HOME=" + cache_home};
    argv.insert(argv.end(), env.begin(), env.end());
    argv.push_back(LUMERITH_SEARCH_BIN);
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv);
}

// The CSV rows (lines) that name `file`, without their running number.
std::vector<std::string> rows_of(const std::string& csv, const std::string& file) {
    std::vector<std::string> out;
    std::size_t start = 0;
    const std::string rows = csv_rows(csv_rows(csv));
    while (start < rows.size()) {
        const std::size_t end = rows.find('\n', start);
        const std::string line = rows.substr(start, end - start);
        if (line.find("\"" + file + "\"") != std::string::npos) out.push_back(line.substr(line.find(',') + 1));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

class CommandLineOcr : public ::testing::Test {
protected:
    void SetUp() override {
        write_image_pdf(docs.str() + "/scan.pdf",
                        {scan_lines({"見積書 社外秘", "invoice 4096"}), scan_lines({"請求書の金額"}, {.noise = 2})});
        write_tiff(docs.str() + "/fax.tiff",
                   {scan_lines({"東京都港区の本社"}), scan_lines({"見積書を送付"}, {.skew_degrees = 1.5f})});
        write_png(docs.str() + "/note.png", scan_lines({"invoice"}, {.dpi = 150}));
        write_pdf(docs.str() + "/text.pdf", {text_page({"invoice in text"})});
        docs.create("broken.png", "\x89PNG\r\n\x1a\n not a picture");
    }
    TempDir cache, docs;
    const std::vector<std::string> keywords = {"--mode", "OR", "--keywords", "見積書 invoice"};

    ProcessResult run(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
        std::vector<std::string> all = keywords;
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(docs.str());
        return search(cache.str(), all, env);
    }
};

TEST_F(CommandLineOcr, PicturesGiveMarkedRowsAndTheRestStaysAsItWas) {
    const ProcessResult off = run({"--no-cache"});
    const ProcessResult on = run({"--no-cache", "--ocr"});
    EXPECT_EQ(on.exit_code, 2) << on.err;  // the damaged picture
    EXPECT_EQ(off.err, "");
    // One line for the damaged picture, nothing for the rest.
    EXPECT_THAT(on.err, ::testing::MatchesRegex("Error in search of [^\n]*broken\\.png: the file is damaged[^\n]*\n"))
        << on.err;

    EXPECT_THAT(rows_of(off.out, "scan.pdf"), ::testing::IsEmpty());
    EXPECT_THAT(rows_of(off.out, "fax.tiff"), ::testing::IsEmpty());
    EXPECT_EQ(rows_of(on.out, "text.pdf"), rows_of(off.out, "text.pdf"));
    ASSERT_EQ(rows_of(off.out, "text.pdf").size(), 1u);

    const struct {
        const char* file;
        std::vector<const char*> labels;
    } expected[] = {
        {"scan.pdf", {"\"1（OCR）\""}},
        {"fax.tiff", {"\"2（OCR）\""}},
        {"note.png", {"\"1（OCR）\""}},
    };
    for (const auto& e : expected) {
        const std::vector<std::string> rows = rows_of(on.out, e.file);
        ASSERT_EQ(rows.size(), e.labels.size()) << e.file << "\n" << on.out;
        for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_THAT(rows[i], HasSubstr(e.labels[i])) << e.file;
    }
    // Both keywords on the first page of the scan, counted like any page's.
    EXPECT_THAT(rows_of(on.out, "scan.pdf")[0], ::testing::StartsWith("\"scan.pdf\",\"1（OCR）\",\"2\""));
}

TEST_F(CommandLineOcr, SecondSearchComesFromTheCache) {
    const ProcessResult cold = run({"--ocr", "--cache-stats"});
    EXPECT_THAT(cold.err, HasSubstr("this search: 0 hits, 5 misses\n"));
    const ProcessResult warm = run({"--ocr", "--cache-stats"});
    EXPECT_THAT(warm.err, HasSubstr("this search: 5 hits, 0 misses\n"));
    EXPECT_EQ(csv_rows(csv_rows(warm.out)), csv_rows(csv_rows(cold.out)));
    // An entry read with other language data is not served.
    const ProcessResult none = run({"--ocr", "--cache-stats"}, {"LUMERITH_OCR_DATA=" + docs.str() + "/none"});
    EXPECT_THAT(none.err, Not(HasSubstr("5 hits")));
}

TEST_F(CommandLineOcr, MissingLanguageDataIsOneLineAndTheSearchGoesOnWithout) {
    const ProcessResult off = run({"--no-cache"});
    const ProcessResult missing = run({"--no-cache", "--ocr"}, {"LUMERITH_OCR_DATA=" + docs.str() + "/no-such-folder"});
    EXPECT_EQ(missing.err, "lumerith-search: OCR off, searching without it: the language data " + docs.str() +
                               "/no-such-folder/jpn.traineddata is missing\n");
    EXPECT_EQ(csv_rows(csv_rows(missing.out)), csv_rows(csv_rows(off.out)));
}

}  // namespace
}  // namespace lumerith::testing
