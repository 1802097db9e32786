#include "search/match.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "text/text.h"

namespace lumerith {

long long count_occurrences(std::string_view text, std::string_view keyword) noexcept {
    if (keyword.empty()) return 0;
    long long n = 0;
    // Resuming after the whole hit keeps hits from overlapping: "aa" counts once in "aaa".
    for (std::size_t pos = text.find(keyword); pos != std::string_view::npos;
         pos = text.find(keyword, pos + keyword.size()))
        ++n;
    return n;
}

std::string make_preview(std::string_view text, std::string_view keyword, std::size_t radius) {
    if (text.empty() || keyword.empty()) return {};
    const std::size_t hit = text.find(keyword);
    if (hit == std::string_view::npos) return {};
    return make_preview_at(text, hit, keyword.size(), radius);
}

std::string make_preview_at(std::string_view text, std::size_t hit, std::size_t length, std::size_t radius) {
    std::string out;
    append_preview_at(out, text, hit, length, radius);
    return out;
}

namespace {

// Where a walk back of `steps` code points from `from` ends: each step goes
// to the previous byte that is no continuation byte, or to the text's start.
std::size_t walk_back(std::string_view text, std::size_t from, std::size_t steps) noexcept {
    std::size_t start = from;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time: the bytes that begin a step are counted at once.
        constexpr std::uint64_t HIGH = 0x8080808080808080ULL;
        while (steps > 0 && start >= 8) {
            std::uint64_t w;
            std::memcpy(&w, text.data() + start - 8, sizeof w);
            std::uint64_t begins = ~(w & ~(w << 1)) & HIGH;  // 10xxxxxx is a continuation byte
            // The flags are the bytes' top bits: their sum lands in the top byte.
            const auto n = static_cast<std::size_t>(((begins >> 7) * 0x0101010101010101ULL) >> 56);
            if (n < steps) {
                steps -= n;
                start -= 8;
                continue;
            }
            for (; steps > 1; --steps) begins &= ~(std::uint64_t{1} << (63 - std::countl_zero(begins)));
            return start - 8 + static_cast<std::size_t>(63 - std::countl_zero(begins)) / 8;
        }
    }
    for (; steps > 0 && start > 0; --steps) {
        do --start;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80);
    }
    return start;
}

}  // namespace

void append_preview_at(std::string& out, std::string_view text, std::size_t hit, std::size_t length,
                       std::size_t radius) {
    // Walk back `radius` code points from the hit and forward from its end.
    const std::size_t start = walk_back(text, hit, radius);
    const std::size_t after = hit + length;
    const std::size_t end = after + byte_offset_of(text.substr(after), radius);
    append_collapsed_ws(out, text.substr(start, end - start));
}

}  // namespace lumerith
