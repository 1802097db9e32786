/*
 * Builds PDF, workbook and presentation files in which many references lead to one stored part.
 * The PDF functions number their objects by hand, write those numbers into the objects that refer
 * to them, and pass the list to raw_pdf. The office functions fill only the first sheet or slide
 * and give the others the same part name. The package builder then emits an entry for each of
 * them, and dropping repeated names keeps the filled one because it comes first.
 */
#include "support/hostile_builder.h"

#include <set>
#include <vector>

#include "support/pdf_builder.h"

namespace lumerith::testing {

namespace {
constexpr std::string_view FONT = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// /Length counts the data alone, not the newline before endstream: "/X Do\n" gives /Length 6.
std::string stream(std::string_view dict, std::string_view data) {
    return "<< " + std::string(dict) + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + std::string(data) +
           "\nendstream";
}

// The package names the shared part once: the first entry of each name stays.
ZipEntries first_of_each_name(ZipEntries entries) {
    // libzip refuses to add a name that the archive already has, so write_zip would throw on the
    // repeated entries.
    ZipEntries out;
    std::set<std::string> names;
    for (auto& entry : entries)
        if (names.insert(entry.first).second) out.push_back(std::move(entry));
    return out;
}

std::string repeated(std::string_view piece, int times) {
    std::string out;
    out.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}
}  // namespace

// With levels 3 and fanout 2 the forms are objects 6, 7 and 8. The page draws 6 twice, so 7 is
// drawn 4 times and 8, which holds the text, 8 times.
std::string nested_forms_pdf(int levels, int fanout, const std::string& text) {
    // 1 catalog, 2 pages, 3 page, 4 font, 5 page content, 6.. the forms.
    const int first_form = 6;
    std::vector<RawObject> objects{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /XObject << /X " +
                std::to_string(first_form) + " 0 R >> >> >>"},
        {4, std::string(FONT)},
        {5, stream("", repeated("/X Do\n", fanout))},
    };
    for (int level = 0; level < levels; ++level) {
        const int number = first_form + level;
        const bool last = level + 1 == levels;
        const std::string resources =
            last ? "<< /Font << /F1 4 0 R >> >>" : "<< /XObject << /X " + std::to_string(number + 1) + " 0 R >> >>";
        const std::string content = !last          ? repeated("/X Do\n", fanout)
                                    : text.empty() ? std::string()
                                                   : "BT /F1 12 Tf 72 720 Td (" + text + ") Tj ET";
        objects.push_back(
            {number, stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources " + resources, content)});
    }
    return raw_pdf(objects);
}

std::string shared_content_pdf(int pages, std::size_t content_bytes, const std::string& text) {
    // 1 catalog, 2 pages, 3 font, 4 the shared content, 5.. the pages.
    const std::string line = "BT /F1 10 Tf 72 700 Td (" + text + ") Tj ET\n";
    // Rounds down and adds one, so there is at least one line. An 8-byte text makes a 40-byte
    // line, and content_bytes 1000 gives 26 lines, or 1040 bytes.
    const int lines = static_cast<int>(content_bytes / line.size()) + 1;
    std::string kids;
    std::vector<RawObject> objects{
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {3, std::string(FONT)},
        {4, stream("", repeated(line, lines))},
    };
    for (int i = 0; i < pages; ++i) {
        const int number = 5 + i;
        objects.push_back({number,
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                           "/Resources << /Font << /F1 3 0 R >> >> >>"});
        kids += std::to_string(number) + " 0 R ";
    }
    // Object 2 is added last because its Kids list is complete only after the loop.
    objects.push_back({2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>"});
    return raw_pdf(objects);
}

ZipEntries shared_sheet_xlsx(int sheets, std::size_t part_bytes, const std::string& text) {
    std::string rows;
    for (int r = 1; rows.size() < part_bytes; ++r)
        rows += xlsx_row(r, xlsx_inline("A" + std::to_string(r), text + " " + std::to_string(r)));
    std::vector<XlsxSheet> list;
    list.reserve(static_cast<std::size_t>(sheets));
    for (int i = 0; i < sheets; ++i)
        list.push_back({.name = "S" + std::to_string(i + 1), .part = "xl/worksheets/sheet1.xml"});
    // Only the first sheet gets the rows, since its entry is the one that survives. There must be
    // at least one sheet for front() to be valid.
    list.front().xml = xlsx_worksheet(rows);
    return first_of_each_name(xlsx_package(list));
}

ZipEntries shared_slide_pptx(int slides, std::size_t part_bytes, const std::string& text) {
    std::vector<PptxSlide> list(static_cast<std::size_t>(slides));
    for (PptxSlide& s : list) s.part_name = "ppt/slides/slide1.xml";
    const std::string shape = pptx_shape(text);
    // Built once and appended as it is, so the copies share one shape id. The loop below runs at
    // least once, so even part_bytes 0 leaves one text box.
    do {
        list.front().shapes += shape;
    } while (list.front().shapes.size() < part_bytes);
    return first_of_each_name(pptx_package(list));
}

}  // namespace lumerith::testing
