// Word documents given as whole packages.
#include "formats/formats.h"
#include "formats/readers.h"
#include "fuzz_support.h"
#include "search/search.h"

using namespace lumerith;
using namespace lumerith::fuzz;

// Runs each input through the reader as a .docx file; the file and the case are static, so all
// inputs share them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile file(".docx");
    static const ReaderCase docx{".docx", read_docx_units, is_docx_label, false, false, check_word_units};
    run_reader_case(docx, file, data, size);
    return 0;
}

// Mutation is left to the package mutator, within libFuzzer's size limit and seed.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed) {
    return mutate_package(data, size, max_size, seed);
}
