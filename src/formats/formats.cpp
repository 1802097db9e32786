/*
 * Ties each file extension to its kind, reader and cache version, and answers lookups by extension
 * or path. The table is filtered once at compile time, and the lookups and both extension sets
 * draw on formats(), so they see the same rows. The sets are filled during static initialisation,
 * so static initialisers in other source files must not rely on them.
 */
#include "formats/formats.h"

#include <array>

#include "formats/readers.h"
#include "platform/paths.h"

namespace lumerith {

namespace {
// The last number is the reader's cache version (formats.h): raise it with
// every change of a reader's units, labels or failures.
constexpr Format ALL_FORMATS[] = {
    {".pdf", FileKind::pdf, read_pdf_units, 1},        {".docx", FileKind::word, read_docx_units, 2},
    {".xlsx", FileKind::workbook, read_xlsx_units, 2}, {".pptx", FileKind::presentation, read_pptx_units, 2},
    {".csv", FileKind::text, read_text_units},         {".txt", FileKind::text, read_text_units},
    {".md", FileKind::text, read_text_units},          {".html", FileKind::text, read_text_units},
    {".htm", FileKind::text, read_text_units},         {".xml", FileKind::text, read_text_units},
    {".png", FileKind::image, read_image_units, 1},    {".jpg", FileKind::image, read_image_units, 1},
    {".jpeg", FileKind::image, read_image_units, 1},   {".tif", FileKind::image, read_image_units, 1},
    {".tiff", FileKind::image, read_image_units, 1},
};

// The rows that this build reads.
constexpr auto BUILT = [] {
    // Sized for the full table, so a row left out leaves an empty one at the end; the count n
    // keeps that out of formats(): 15 rows with presentations, 14 without.
    std::array<Format, std::size(ALL_FORMATS)> rows{};
    std::size_t n = 0;
    for (const Format& f : ALL_FORMATS)
        if (HAS_PPTX || f.kind != FileKind::presentation) rows[n++] = f;
    return std::pair{rows, n};
}();

std::set<std::string, std::less<>> make_exts(bool images) {
    std::set<std::string, std::less<>> exts;
    for (const Format& f : formats())
        if ((f.kind == FileKind::image) == images) exts.emplace(f.extension);
    return exts;
}
}  // namespace

std::span<const Format> formats() { return {BUILT.first.data(), BUILT.second}; }

const std::set<std::string, std::less<>> TARGET_EXTS = make_exts(false);
const std::set<std::string, std::less<>> OCR_EXTS = make_exts(true);

// The match is exact: ".PDF" is not found, so callers must pass lower case.
bool collected(std::string_view extension, bool ocr) {
    return TARGET_EXTS.contains(extension) || (ocr && OCR_EXTS.contains(extension));
}

std::string ocr_label(int page) { return std::to_string(page) + "（OCR）"; }

// The result points into the static table, so it stays valid and must not be freed.
const Format* format_for(std::string_view path) {
    const std::string ext = file_extension(path);
    for (const Format& f : formats())
        if (f.extension == ext) return &f;
    return nullptr;
}

UnitReader reader_for(std::string_view path) {
    const Format* f = format_for(path);
    return f ? f->reader : nullptr;
}

}  // namespace lumerith
