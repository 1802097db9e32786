// The five format readers. Each streams the text units of the document at
// `path` into the sink, in document order, and applies its own failure rules
// (formats/units.h); formats/formats.h says which one reads a file. Without a
// request, a reader has the usual work budget and no matcher.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "formats/units.h"

namespace lumerith {

// Plain text (.csv, .txt, .md, .html, .htm, .xml): one unit per line.
void read_text_units(const std::string& path, UnitSink& sink, const ReadRequest& request = {});
// The text reader with blocks of `block_size` bytes (0: the usual size); for
// tests of what happens at block boundaries.
void read_text_units_in_blocks(const std::string& path, UnitSink& sink, const ReadRequest& request,
                               std::size_t block_size);
// PDF: one unit per page, its annotations counted but never previewed.
void read_pdf_units(const std::string& path, UnitSink& sink, const ReadRequest& request = {});
// Word documents: one unit per paragraph, then the comments.
void read_docx_units(const std::string& path, UnitSink& sink, const ReadRequest& request = {});
// Workbooks: one unit per cell and per cell comment.
void read_xlsx_units(const std::string& path, UnitSink& sink, const ReadRequest& request = {});
// For the check that the lean worksheet scanner and the general XML scanner
// agree: the cells of one worksheet part, fed in chunks of `chunk` bytes to
// the lean scanner (`lean`) or the general one, one "row:column:shared
// index:text" each, in the part's order. Shared string i reads "s<i>" in a
// table of SHEET_CHECK_STRINGS. `error` holds the failure that ended the
// reading, if any; `left_to_general` says the lean scanner gave up there.
inline constexpr std::size_t SHEET_CHECK_STRINGS = 8;
struct SheetCellsRead {
    std::vector<std::string> cells;
    std::string error;
    bool left_to_general = false;
};
SheetCellsRead read_sheet_cells(std::string_view part, std::size_t chunk, bool lean);
// The same check for a shared-strings part: `cells` holds the text of each
// string item read, in order.
SheetCellsRead read_shared_string_items(std::string_view part, std::size_t chunk, bool lean);
// The same check for a Word document's body part: `cells` holds each
// paragraph unit as "label:text", in the order they are handed on.
SheetCellsRead read_docx_body_units(std::string_view part, std::size_t chunk, bool lean);
// Presentations: one unit per shape and notes page, then the comments.
void read_pptx_units(const std::string& path, UnitSink& sink, const ReadRequest& request = {});

}  // namespace lumerith
