// Ways into the readers' insides for the tests and the fuzzers: the text
// reader with small blocks, and the lean scanner held to the general one over
// a single part. No search goes through them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "formats/units.h"

namespace lumerith {

// The text reader with blocks of `block_size` bytes (0: the usual size); for
// tests of what happens at block boundaries.
void read_text_units_in_blocks(const std::string& path, UnitSink& sink, const ReadRequest& request,
                               std::size_t block_size);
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

}  // namespace lumerith
