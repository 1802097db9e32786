// Worksheet parts read by the lean sheet scanner and by the general XML
// scanner, which is the reference. The first byte says how the rest is cut
// into chunks. Where the lean scanner reads a part to its end (or to a failure
// of the part's meaning, such as a bad cell reference), its cells and its
// failure are the general scanner's; where it leaves the part to the general
// scanner, the cells it gave so far are the first cells the general one gives.
#include <string>

#include "fuzz_support.h"
#include "formats/readers.h"

using namespace lumerith;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = data[0] == 0 ? size : data[0];
    const std::string_view part(reinterpret_cast<const char*>(data + 1), size - 1);
    const SheetCellsRead lean = read_sheet_cells(part, chunk, true);
    const SheetCellsRead general = read_sheet_cells(part, chunk, false);
    FUZZ_CHECK(!general.left_to_general, "the general scanner gave up");
    FUZZ_CHECK(lean.cells.size() <= general.cells.size(),
               "lean " + std::to_string(lean.cells.size()) + " cells, general " + std::to_string(general.cells.size()));
    for (std::size_t i = 0; i < lean.cells.size(); ++i)
        FUZZ_CHECK(lean.cells[i] == general.cells[i], "cell " + std::to_string(i) + ": " + lean.cells[i] + " | " + general.cells[i]);
    if (!lean.left_to_general) {
        FUZZ_CHECK(lean.cells.size() == general.cells.size(), "lean read fewer cells without giving up");
        FUZZ_CHECK(lean.error == general.error, "lean: " + lean.error + " | general: " + general.error);
    }
    return 0;
}
