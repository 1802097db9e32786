// Excel 97-2003 workbooks given as whole files: a compound file, or an export
// of text or a newer workbook under the old name.
#include "formats/readers.h"
#include "fuzz_support.h"

using namespace lumerith;
using namespace lumerith::fuzz;

namespace {
// A text export is read by lines.
bool is_xls_label(std::string_view label) { return is_cell_label(label) || is_line_label(label); }

void check_units(const std::vector<Unit>& units, std::span<const std::uint8_t>) {
    for (const Unit& u : units) FUZZ_CHECK(!u.text.empty(), u.label);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile file(".xls");
    static const ReaderCase xls{".xls", read_xls_units, is_xls_label, false, false, check_units};
    run_reader_case(xls, file, data, size);
    return 0;
}
