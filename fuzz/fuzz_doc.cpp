// Word 97-2003 documents given as whole compound files.
#include "formats/formats.h"
#include "formats/readers.h"
#include "fuzz_support.h"
#include "search/search.h"

using namespace lumerith;
using namespace lumerith::fuzz;

// Writes each input to one reused .doc file and runs the reader over it, with the label and unit
// checks named in the case.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile file(".doc");
    static const ReaderCase doc{".doc", read_doc_units, is_docx_label, false, false, check_word_units};
    run_reader_case(doc, file, data, size);
    return 0;
}
