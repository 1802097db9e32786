// Worksheet and shared-strings parts read by the lean scanner and by the
// general XML scanner, which is the reference. The first byte says how the
// rest is cut into chunks. Each input is read as a worksheet, as a
// shared-strings part and as a Word document's body. Where the lean scanner reads a part to its end (or to a
// failure of the part's meaning, such as a bad cell reference), its cells or
// strings and its failure are the general scanner's; where it leaves the part
// to the general scanner, those it gave so far are the first the general one
// gives.
#include <string>

#include "formats/detail/reader_checks.h"
#include "fuzz_support.h"

using namespace lumerith;

namespace {

void check_same(const SheetCellsRead& lean, const SheetCellsRead& general, const char* what) {
    const std::string w(what);
    FUZZ_CHECK(!general.left_to_general, w + ": the general scanner gave up");
    FUZZ_CHECK(lean.cells.size() <= general.cells.size(),
               w + ": lean " + std::to_string(lean.cells.size()) + ", general " + std::to_string(general.cells.size()));
    for (std::size_t i = 0; i < lean.cells.size(); ++i)
        FUZZ_CHECK(lean.cells[i] == general.cells[i],
                   w + " " + std::to_string(i) + ": " + lean.cells[i] + " | " + general.cells[i]);
    if (!lean.left_to_general) {
        FUZZ_CHECK(lean.cells.size() == general.cells.size(), w + ": lean read fewer without giving up");
        FUZZ_CHECK(lean.error == general.error, w + ": lean: " + lean.error + " | general: " + general.error);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = data[0] == 0 ? size : data[0];
    const std::string_view part(reinterpret_cast<const char*>(data + 1), size - 1);
    check_same(read_sheet_cells(part, chunk, true), read_sheet_cells(part, chunk, false), "cell");
    check_same(read_shared_string_items(part, chunk, true), read_shared_string_items(part, chunk, false), "string");
    check_same(read_docx_body_units(part, chunk, true), read_docx_body_units(part, chunk, false), "paragraph");
    return 0;
}
