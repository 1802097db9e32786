// Plain-text files: UTF-8 checks, code page 932, byte-order mark, line ends.
#include "fuzz_support.h"
#include "search/search.h"
#include "text/text.h"

using namespace lumerith;
using namespace lumerith::fuzz;

namespace {
// Lines 行1, 行2 ... that together are the whole decoded text, each ending at
// its one line end (CR LF, CR or LF), the last one perhaps at none.
void check_units(const std::vector<Unit>& units, std::span<const std::uint8_t> bytes) {
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string decoded;
    if (is_valid_utf8(raw)) {
        decoded = raw.starts_with("\xEF\xBB\xBF") ? raw.substr(3) : raw;
    } else {
        decoded = decode_cp932(raw);
        FUZZ_CHECK(is_valid_utf8(decoded), "");
    }
    std::string joined;
    long long line = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const Unit& u = units[i];
        FUZZ_CHECK(u.label == "行" + std::to_string(++line), u.label);
        FUZZ_CHECK(!u.text.empty(), u.label);
        std::string_view body = u.text;
        if (body.ends_with("\r\n")) body.remove_suffix(2);
        else if (body.ends_with('\n') || body.ends_with('\r')) body.remove_suffix(1);
        else FUZZ_CHECK(i + 1 == units.size(), u.label + " has no line end but is not the last line");
        FUZZ_CHECK(body.find_first_of("\r\n") == std::string_view::npos, u.label);
        joined += u.text;
    }
    FUZZ_CHECK(joined == decoded, "the lines are not the whole text");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile file(".txt");
    static const ReaderCase text{".txt", read_text_units, is_line_label, false, false, check_units};
    run_reader_case(text, file, data, size);
    return 0;
}
