// The table of formats: one row per extension gives both the extensions a
// search collects and the reader of each file.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "formats/formats.h"
#include "formats/readers.h"

namespace lumerith {
namespace {

TEST(Formats, TheTableGivesTheExtensionsAndTheReaders) {
    std::set<std::string, std::less<>> expected{".pdf", ".docx", ".xlsx", ".csv", ".txt",
                                                ".md",  ".html", ".htm",  ".xml"};
    // PPTX support depends on the build, so the extension is expected only where HAS_PPTX is set;
    // the reader case below follows the same switch.
    if (HAS_PPTX) expected.insert(".pptx");
    EXPECT_EQ(TARGET_EXTS, expected);

    // B.DOCX and n.Md show that letter case is ignored. In /d.pdf/x the dot belongs to the
    // directory, so the file has no extension and no reader.
    struct Case {
        const char* path;
        UnitReader reader;
    } cases[] = {
        {"/d/a.pdf", read_pdf_units},     {"/d/B.DOCX", read_docx_units},     {"/d/c.xlsx", read_xlsx_units},
        {"/d/n.Md", read_text_units},     {"/d/p.htm", read_text_units},      {"/d/q.xml", read_text_units},
        {"/d/s.pptx", HAS_PPTX ? read_pptx_units : nullptr},
        {"/d/old.doc", nullptr},          {"/d/no_extension", nullptr},       {"/d.pdf/x", nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(reader_for(c.path), c.reader) << c.path;
    for (const Format& f : formats()) {
        EXPECT_TRUE(TARGET_EXTS.contains(f.extension)) << f.extension;
        // Compares addresses, not contents: looking up an extension must lead back to the very
        // same row, so two rows with one extension would fail here.
        EXPECT_EQ(format_for(std::string("/x/file") + std::string(f.extension)), &f) << f.extension;
    }
}

}  // namespace
}  // namespace lumerith
