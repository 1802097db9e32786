// PDF files through MuPDF. MuPDF itself is a prebuilt library without coverage
// instrumentation: the fuzzer steers by the coverage of our side of the bridge
// only, and finds MuPDF's faults by mutation alone (crashes, leaks, hangs,
// memory; not out-of-bounds reads inside MuPDF, which no sanitizer sees there).
#include "formats/formats.h"
#include "formats/readers.h"
#include "fuzz_support.h"
#include "search/search.h"

using namespace lumerith;
using namespace lumerith::fuzz;

namespace {
// One unit per page, labelled 1, 2, 3 ... in order.
void check_units(const std::vector<Unit>& units, std::span<const std::uint8_t>) {
    long long page = 0;
    for (const Unit& u : units) FUZZ_CHECK(u.label == std::to_string(++page), u.label);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile file(".pdf");
    static const ReaderCase pdf{".pdf", read_pdf_units, is_page_label, true, true, check_units};
    run_reader_case(pdf, file, data, size);
    return 0;
}
