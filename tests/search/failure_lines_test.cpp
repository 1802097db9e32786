// What the user reads on the error stream when a file cannot be searched: one
// line for the file, naming it once, saying plainly what is wrong, and the
// search goes on with the next file. The worker hands each failure up as an
// item of its own; the line is the command line's wording of it.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "formats/limits.h"
#include "search/worker.h"
#include "support/failures.h"
#include "support/office_builder.h"
#include "support/pdf_builder.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

using testing::TempDir;
using testing::ZipEntries;

// One case of the table below. The name becomes the last part of the path, and its extension
// decides the wording: a .docx is reported as a Word document search, an .xlsx as a workbook
// search.
struct DamagedFile {
    const char* name;
    // Writes the file at the path and returns nothing; the path may also stay missing.
    std::function<void(const std::string& path)> write;
    // The line, with {} standing for the path.
    std::string line;
};

// Binary mode keeps the bytes as given on every platform. Truncation matters for cut.docx, which
// writes over its own longer file.
void put(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Builds a 512-byte header of signature and zeros, then optional content and 64 zeros of padding.
// With encrypted set, the name EncryptionInfo follows with a zero after each letter, as UTF-16LE
// stores it. That name is the only difference between the file reported as encrypted and the one
// reported as an older binary format.
std::string compound_file(bool encrypted) {
    std::string bytes = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0');
    if (encrypted)
        for (char c : std::string_view("EncryptionInfo")) bytes += c, bytes += '\0';
    return bytes + std::string(64, '\0');
}

// Swaps the main document of an otherwise good package. Index 2 relies on the order in which
// docx_package lists its entries: it has to be word/document.xml, the part named in the expected
// line for tags.docx.
ZipEntries docx_with_document(std::string document) {
    ZipEntries e = testing::docx_package(testing::docx_paragraph("key"));
    e[2].second = std::move(document);
    return e;
}

std::vector<DamagedFile> damaged_files() {
    using testing::write_zip;
    // The lambdas that need it capture this by value, because they run after this function has
    // returned.
    const ZipEntries good_docx = testing::docx_package(testing::docx_paragraph("key"));
    return {
        {"text.docx", [](const std::string& p) { put(p, "key, but no package"); },
         "Error in Word document search of {}: the file is damaged or is not a Word document: it is no ZIP package"},
        {"cut.docx",
         [good_docx](const std::string& p) {
             write_zip(p, good_docx);
             // A ZIP archive keeps its directory at the end, so the first half still starts like a
             // package but cannot be opened as one.
             const std::string bytes = testing::read_file(p);
             put(p, bytes.substr(0, bytes.size() / 2));
         },
         "Error in Word document search of {}: the file is damaged or is not a Word document: it is no ZIP package"},
        {"checksum.docx",
         [good_docx](const std::string& p) {
             write_zip(p, good_docx, true);
             // The bytes are changed after the archive is written, so its recorded checksum no
             // longer fits the content, while the archive itself still opens.
             testing::damage_stored_bytes(p, "key</w:t>");
         },
         "Error in Word document search of {}: the file is damaged: its part word/document.xml does not match its "
         "checksum"},
        {"tags.docx",
         [](const std::string& p) {
             // The closing w:p arrives while w:r is still open, which is the mismatch the expected
             // line quotes.
             write_zip(p, docx_with_document("<w:document xmlns:w=\"urn:w\"><w:body><w:p><w:r></w:p></w:body>"));
         },
         "Error in Word document search of {}: the file is damaged: the part word/document.xml is not valid XML (end "
         "tag </w:p> does not close <w:r>)"},
        {"locked.docx", [](const std::string& p) { put(p, compound_file(true)); },
         "Error in Word document search of {}: the file is encrypted: it cannot be opened without its password"},
        {"old.docx", [](const std::string& p) { put(p, compound_file(false)); },
         "Error in Word document search of {}: the file is not supported: it is in an older binary format rather than "
         "a ZIP package"},
        {"missing.docx", [](const std::string&) {},
         "Error in Word document search of {}: the file cannot be read: No such file or directory"},
        {"no-sheet.xlsx",
         [](const std::string& p) {
             ZipEntries e = testing::xlsx_package({{"S", testing::xlsx_worksheet("")}});
             // Only the sheet itself goes; the other parts stay, so the package opens and the
             // failure comes from the absent part.
             std::erase_if(e, [](const auto& entry) { return entry.first == "xl/worksheets/sheet1.xml"; });
             write_zip(p, e);
         },
         "Error in workbook search of {}: the file is damaged: it has no part xl/worksheets/sheet1.xml"},
        {"bomb.xlsx",
         [](const std::string& p) {
             // Four MiB of one letter compress extremely well. The 992 in the expected line
             // follows from exactly this input, so changing the length or the letter may change
             // the number.
             write_zip(p, testing::xlsx_package({{"S", testing::xlsx_worksheet("")}},
                                                {testing::xlsx_t(std::string(4 * MIB, 'k'))}));
         },
         "Error in workbook search of {}: the file is too large to search: the part xl/sharedStrings.xml is too "
         "large: it expands 992 times (a compression bomb)"},
        {"no-slides.pptx",
         [](const std::string& p) {
             ZipEntries e = testing::pptx_package({{testing::pptx_shape("key")}});
             std::erase_if(e, [](const auto& entry) { return entry.first == "ppt/presentation.xml"; });
             write_zip(p, e);
         },
         "Error in PowerPoint presentation search of {}: the file is damaged: it has no part ppt/presentation.xml"},
        {"empty.pdf", [](const std::string& p) { put(p, ""); },
         "Error in PDF search of {}: the file is damaged: it cannot be opened as a PDF document"},
        {"text.pdf", [](const std::string& p) { put(p, "key, but no PDF\n"); },
         "Error in PDF search of {}: the file is damaged: it cannot be opened as a PDF document"},
        {"locked.pdf",
         [](const std::string& p) { testing::write_pdf(p, {testing::text_page({"key"})}, {.user_password = "pw"}); },
         "Error in PDF search of {}: the file is encrypted: it cannot be opened without its password"},
        {"page.pdf",
         [](const std::string& p) {
             // Page 1 is readable and contains the keyword, yet the test expects no row from this
             // file: a later unreadable page costs the hits before it too. The line names the page
             // but not the format.
             std::vector<testing::PdfPage> pages{testing::text_page({"key"}), testing::text_page({"key"})};
             pages[1].broken = true;
             testing::write_pdf(p, pages);
         },
         "Error in search of {}: the file is damaged: page 2 cannot be read"},
        {"missing.pdf", [](const std::string&) {},
         "Error in PDF search of {}: the file cannot be read: No such file or directory"},
    };
}

// Runs the worker on the calling thread once per case, with the damaged file before the good one,
// so a row for good.txt proves that the search went on after the failure.
TEST(FailureLines, EachDamagedFileIsOneLineNamingItOnceAndTheSearchGoesOn) {
    TempDir dir;
    const std::string good = dir.create("good.txt", "key");
    for (const DamagedFile& f : damaged_files()) {
        SCOPED_TRACE(f.name);
        const std::string path = (dir.path() / f.name).string();
        f.write(path);

        ResultQueue queue;
        const std::atomic<bool> cancel{false};
        ::testing::internal::CaptureStderr();
        run_search_worker({"key"}, SearchMode::any_keyword, {path, good}, queue, cancel);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // the engine writes nothing itself
        const auto messages = queue.take_all();
        const std::string err = testing::failure_lines(messages);

        std::string expected = f.line;
        // Fills in the path at the first {}; each line in the table has exactly one.
        expected.replace(expected.find("{}"), 2, path);
        // Comparing the whole text, newline included, rules out a second line and a repeated path.
        EXPECT_EQ(err, expected + "\n");
        std::vector<std::string> listed;
        for (const SearchMessage& m : messages)
            if (m.tag == SearchMessage::Tag::row) listed.push_back(m.row.path);
        // Exactly one row, from the good file: the damaged one must not leave partial results.
        EXPECT_EQ(listed, std::vector<std::string>{good});
    }
}

}  // namespace
}  // namespace lumerith
