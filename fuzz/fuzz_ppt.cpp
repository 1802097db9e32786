// PowerPoint 97-2003 presentations given as whole compound files.
#include "formats/readers.h"
#include "fuzz_support.h"

using namespace lumerith;
using namespace lumerith::fuzz;

// Runs each input through the reader as a .ppt file, checking slide labels and units; file and
// case are reused.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile file(".ppt");
    static const ReaderCase ppt{".ppt", read_ppt_units, is_slide_label, false, false, check_presentation_units};
    run_reader_case(ppt, file, data, size);
    return 0;
}
