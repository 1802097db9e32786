#include "search/match.h"

#include "text/text.h"

namespace lumerith {

long long count_occurrences(std::string_view text, std::string_view keyword) noexcept {
    if (keyword.empty()) return 0;
    long long n = 0;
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

void append_preview_at(std::string& out, std::string_view text, std::size_t hit, std::size_t length,
                       std::size_t radius) {
    // Walk back `radius` code points from the hit and forward from its end.
    std::size_t start = hit;
    for (std::size_t n = 0; n < radius && start > 0; ++n) {
        do --start;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80);
    }
    const std::size_t after = hit + length;
    const std::size_t end = after + byte_offset_of(text.substr(after), radius);
    append_collapsed_ws(out, text.substr(start, end - start));
}

}  // namespace lumerith
