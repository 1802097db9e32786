// Plain-text files: UTF-8 checks, code page 932, byte-order mark, line ends,
// and the streamed reading: the same file read in small blocks gives the same
// lines and the same results as read in the usual ones.
#include <array>

#include "formats/detail/reader_checks.h"
#include "formats/formats.h"
#include "formats/readers.h"
#include "fuzz_support.h"
#include "search/search.h"
#include "support/per_keyword.h"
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
        if (body.ends_with("\r\n"))
            body.remove_suffix(2);
        else if (body.ends_with('\n') || body.ends_with('\r'))
            body.remove_suffix(1);
        else
            FUZZ_CHECK(i + 1 == units.size(), u.label + " has no line end but is not the last line");
        FUZZ_CHECK(body.find_first_of("\r\n") == std::string_view::npos, u.label);
        joined += u.text;
    }
    FUZZ_CHECK(joined == decoded, "the lines are not the whole text");
}

// A block size small enough that seeds cross block ends, chosen by the input:
// lines, long lines in pieces, CR LF pairs, UTF-8 sequences and cp932 pairs
// are all cut somewhere.
std::size_t block_for(const std::uint8_t* data, std::size_t size) {
    std::size_t h = size;
    for (std::size_t i = 0; i < size && i < 16; ++i) h = h * 131 + data[i];
    return 32 + h % 2048;
}

std::string describe_units(const std::vector<Unit>& units) {
    std::string s;
    for (const Unit& u : units) s += u.label + " [" + u.text + "]\n";
    return s;
}

bool same_units(const std::vector<Unit>& a, const std::vector<Unit>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].label != b[i].label || a[i].text != b[i].text) return false;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile file(".txt");
    static const ReaderCase text{".txt", read_text_units, is_line_label, false, false, check_units};
    run_reader_case(text, file, data, size);

    // The same file in small blocks: every line as before, and the matcher
    // (lines skipped up to the next hit, long lines in overlapping pieces,
    // started over as cp932 at the first invalid byte) as counting over them.
    const std::string& path = file.path();
    const std::size_t block = block_for(data, size);
    UnitCollector whole;
    read_text_units(path, whole);
    UnitCollector blocks;
    read_text_units_in_blocks(path, blocks, {}, block);
    FUZZ_CHECK(same_units(blocks.units, whole.units), "block " + std::to_string(block) + "\nin blocks:\n" +
                                                          describe_units(blocks.units) + "whole:\n" +
                                                          describe_units(whole.units));
    FUZZ_CHECK(blocks.failed == whole.failed, "");

    const std::vector<std::string> keywords = keywords_from(whole.units, size);
    const auto search = [&](std::span<const std::string> keys, CombineRule rule, std::size_t block_size) {
        KeywordMatcher m(keys, rule);
        read_text_units_in_blocks(path, m, {.lines = &m}, block_size);
        FileOutcome found = m.take_outcome();
        return testing::result_of(found);
    };
    std::vector<SearchResult> alone;
    for (const std::string& k : keywords) alone.push_back(search(std::span<const std::string>(&k, 1), {}, block));
    check_same_results(alone, expected_results(whole.units, keywords), keywords, "block " + std::to_string(block));
    // Several keywords combined as the worker combines them: the same in
    // small blocks as in the usual ones.
    for (const bool and_mode : {true, false}) {
        std::array<SearchResult, 2> combined;
        for (int i = 0; i < 2; ++i)
            combined[static_cast<std::size_t>(i)] = search(keywords, CombineRule{true, and_mode}, i == 0 ? block : 0);
        check_same_results({combined[0]}, {combined[1]}, {and_mode ? "AND" : "OR"},
                           "combined, block " + std::to_string(block));
    }
    return 0;
}
