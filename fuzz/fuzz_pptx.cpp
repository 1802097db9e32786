// Presentations given as whole packages.
#include "formats/formats.h"
#include "formats/readers.h"
#include "fuzz_support.h"
#include "search/search.h"

using namespace lumerith;
using namespace lumerith::fuzz;

// Runs each input through the reader as a .pptx file, with slide labels and presentation units
// checked by the shared case.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile file(".pptx");
    static const ReaderCase pptx{".pptx", read_pptx_units, is_slide_label, false, false, check_presentation_units};
    run_reader_case(pptx, file, data, size);
    return 0;
}

// Passing on the seed keeps a mutation repeatable; max_size bounds the result in the buffer.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed) {
    return mutate_package(data, size, max_size, seed);
}
