// Word 97-2003 documents given as whole compound files.
#include "formats/formats.h"
#include "formats/readers.h"
#include "fuzz_support.h"
#include "search/search.h"

using namespace lumerith;
using namespace lumerith::fuzz;

namespace {
// Paragraph numbers only grow; the comments come once, last.
void check_units(const std::vector<Unit>& units, std::span<const std::uint8_t>) {
    long long last = 0;
    bool comments = false;
    for (const Unit& u : units) {
        FUZZ_CHECK(!comments, u.label + " after the comments");
        if (u.label == "コメント") {
            comments = true;
            continue;
        }
        const long long n = number_after(u.label, "行");
        FUZZ_CHECK(n > last, u.label);
        FUZZ_CHECK(!u.text.empty(), u.label);
        last = n;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile file(".doc");
    static const ReaderCase doc{".doc", read_doc_units, is_docx_label, false, false, check_units};
    run_reader_case(doc, file, data, size);
    return 0;
}
