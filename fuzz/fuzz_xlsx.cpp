// Workbooks given as whole packages.
#include "formats/formats.h"
#include "formats/readers.h"
#include "fuzz_support.h"
#include "search/search.h"

using namespace lumerith;
using namespace lumerith::fuzz;

namespace {
// Cell labels only; order within a sheet is left to the unit tests, since a
// damaged workbook may name two sheets alike and the labels cannot tell them apart.
void check_units(const std::vector<Unit>& units, std::span<const std::uint8_t>) {
    for (const Unit& u : units) FUZZ_CHECK(!u.text.empty(), u.label);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile file(".xlsx");
    static const ReaderCase xlsx{".xlsx", read_xlsx_units, is_cell_label, false, false, check_units};
    run_reader_case(xlsx, file, data, size);
    return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed) {
    return mutate_package(data, size, max_size, seed);
}
