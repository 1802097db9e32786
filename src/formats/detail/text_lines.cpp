#include "formats/detail/text_lines.h"

#include <cstring>

#include "text/simd.h"

namespace lumerith {

std::size_t count_line_ends(std::string_view text) noexcept {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t total = 0;
    std::size_t i = 0;
#if LUMERITH_SSE2
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    // A line end is a line feed, or a carriage return not followed by one.
    // Each byte lane counts up to 255 ends before the lanes are summed.
    while (i + 17 <= n) {
        __m128i lanes = zero;
        for (int round = 0; round < 255 && i + 17 <= n; ++round, i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
            const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(here, lf),
                                              _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(here, cr)));
            lanes = _mm_sub_epi8(lanes, ends);
        }
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        total += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; i < n; ++i) {
        if (p[i] == '\n' || (p[i] == '\r' && (i + 1 == n || p[i + 1] != '\n'))) ++total;
    }
    return total;
}

std::size_t find_line_end(std::string_view text) noexcept {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
#if LUMERITH_SSE2
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const unsigned mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
        if (mask) return i + lowest_bit(mask);
    }
#endif
    for (; i < n; ++i) {
        if (p[i] == '\n' || p[i] == '\r') return i;
    }
    return std::string_view::npos;
}

std::size_t last_line_start(std::string_view text) noexcept {
#ifdef __GLIBC__
    // Two backward library scans: the last line feed, then a lone carriage
    // return after it.
    const char* const begin = text.data();
    const auto* lf = static_cast<const char*>(memrchr(begin, '\n', text.size()));
    const char* const after_lf = lf ? lf + 1 : begin;
    const auto* cr =
        static_cast<const char*>(memrchr(after_lf, '\r', text.size() - static_cast<std::size_t>(after_lf - begin)));
    return static_cast<std::size_t>((cr ? cr + 1 : after_lf) - begin);
#else
    std::size_t i = text.size();
    while (i > 0 && text[i - 1] != '\n' && text[i - 1] != '\r') --i;
    return i;
#endif
}

}  // namespace lumerith
