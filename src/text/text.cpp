#include "text/text.h"

#include <algorithm>
#include <cstring>

#include <cstdint>

#include "text/simd.h"

namespace lumerith {

bool is_space(char32_t cp) noexcept {
    if (cp <= 0x20) return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x1F) || cp == 0x20;
    switch (cp) {
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        default: return cp >= 0x2000 && cp <= 0x200A;
    }
}

namespace {

// Length of the valid UTF-8 sequence at s[pos], or 0 when none starts there.
std::size_t valid_sequence_length(std::string_view s, std::size_t pos) noexcept {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(pos);
    const std::size_t left = s.size() - pos;
    if (c < 0x80) return 1;
    auto cont = [&](std::size_t i) { return (b(pos + i) & 0xC0) == 0x80; };
    // C0 and C1 are left out because they could only encode values below 0x80, which need a single
    // byte. The length is tested before cont so that nothing past the end is read.
    if (c >= 0xC2 && c <= 0xDF) return left >= 2 && cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !cont(1) || !cont(2)) return 0;
        const unsigned char c1 = b(pos + 1);
        if (c == 0xE0 && c1 < 0xA0) return 0;   // overlong
        if (c == 0xED && c1 >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !cont(1) || !cont(2) || !cont(3)) return 0;
        const unsigned char c1 = b(pos + 1);
        if (c == 0xF0 && c1 < 0x90) return 0;   // overlong
        if (c == 0xF4 && c1 >= 0x90) return 0;  // above U+10FFFF
        return 4;
    }
    // Reached by a stray continuation byte, by C0 and C1, and by F5 to FF.
    return 0;
}

}  // namespace

char32_t next_code_point(std::string_view s, std::size_t& pos) noexcept {
    const std::size_t n = valid_sequence_length(s, pos);
    const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[pos + i])); };
    char32_t cp;
    switch (n) {
        case 1: cp = b(0); break;
        case 2: cp = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F); break;
        case 3: cp = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F); break;
        case 4: cp = ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F); break;
        default: pos += 1; return 0xFFFD;
    }
    pos += n;
    return cp;
}

// Each invalid byte counts as one code point, in step with byte_offset_of.
std::size_t code_point_count(std::string_view s) noexcept {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < s.size(); ++n) next_code_point(s, pos);
    return n;
}

std::size_t byte_offset_of(std::string_view s, std::size_t n) noexcept {
    std::size_t pos = 0;
    const auto cont = [&](std::size_t i) { return (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; };
    for (std::size_t i = 0; i < n && pos < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[pos]);
        if (c < 0x80) {
            ++pos;
        } else if (c >= 0xE1 && c <= 0xEF && c != 0xED && pos + 2 < s.size() && cont(pos + 1) && cont(pos + 2)) {
            pos += 3;  // most of Japanese text: a lead byte with no further condition
        } else {
            const std::size_t len = valid_sequence_length(s, pos);
            pos += len == 0 ? 1 : len;
        }
    }
    return pos;
}

std::size_t put_utf8(char* out, char32_t cp) noexcept {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

void append_utf8(std::string& out, char32_t cp) {
    char bytes[4];
    out.append(bytes, put_utf8(bytes, cp));
}

// The result points into the memory of `s` and must not outlive it. Text of nothing but white
// space gives an empty view.
std::string_view trim_view(std::string_view s) noexcept {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t next = begin;
        if (!is_space(next_code_point(s, next))) break;
        begin = next;
    }
    // The walk goes forward because sequences are decoded from their lead byte. `end` moves up
    // after each code point that is not white space, so inner gaps stay: " a b " gives begin 1 and
    // end 4.
    std::size_t end = begin;
    for (std::size_t pos = begin; pos < s.size();) {
        if (!is_space(next_code_point(s, pos))) end = pos;
    }
    return s.substr(begin, end - begin);
}

std::string trim(std::string_view s) { return std::string(trim_view(s)); }

std::vector<std::string> split_ws(std::string_view s) {
    std::vector<std::string> pieces;
    // npos means that no piece is open, so runs of white space and white space at either end
    // produce no empty pieces.
    std::size_t start = std::string_view::npos;
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t here = pos;
        if (is_space(next_code_point(s, pos))) {
            if (start != std::string_view::npos) pieces.emplace_back(s.substr(start, here - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = here;
        }
    }
    // A piece that runs to the end of the text has no white space after it to close it.
    if (start != std::string_view::npos) pieces.emplace_back(s.substr(start));
    return pieces;
}

namespace {

// The length of the white-space character that starts at s[i], or 0. Only
// these byte sequences encode the white-space characters, so no decoding is
// needed.
std::size_t space_length_at(std::string_view s, std::size_t i) noexcept {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    if (c <= 0x20) return ((c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F) || c == 0x20) ? 1 : 0;
    const std::size_t left = s.size() - i;
    switch (c) {
        case 0xC2:  // U+0085, U+00A0
            return left >= 2 && (b(1) == 0x85 || b(1) == 0xA0) ? 2 : 0;
        case 0xE1:  // U+1680
            return left >= 3 && b(1) == 0x9A && b(2) == 0x80 ? 3 : 0;
        case 0xE2:  // U+2000..U+200A, U+2028, U+2029, U+202F, U+205F
            if (left < 3) return 0;
            if (b(1) == 0x80) {
                const unsigned char c2 = b(2);
                return (c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF ? 3 : 0;
            }
            return b(1) == 0x81 && b(2) == 0x9F ? 3 : 0;
        case 0xE3:  // U+3000
            return left >= 3 && b(1) == 0x80 && b(2) == 0x80 ? 3 : 0;
        default: return 0;
    }
}

}  // namespace

std::string collapse_ws(std::string_view s) {
    std::string out;
    append_collapsed_ws(out, s);
    return out;
}

void append_collapsed_ws(std::string& out, std::string_view s) {
    // Every byte that is no continuation byte starts a step of the code point
    // walk (an invalid byte is a step of its own), so a white-space code point
    // can begin only at an ASCII white-space byte or at one of the four lead
    // bytes of the others; everything between such places is copied as it is.
    // The result is never longer than `s`: it is written in place, then cut.
    // Sixteen bytes of room more: a short run between spaces is copied as one
    // block of sixteen.
    constexpr std::size_t SLACK = 16;
    const std::size_t base = out.size();
    out.resize(base + s.size() + SLACK);
    char* const start = out.data() + base;
    char* d = start;
    bool in_run = false;
    std::size_t copied = 0;  // bytes before this are written
    const auto at = [&](std::size_t i) {
        const std::size_t n = space_length_at(s, i);
        if (n == 0) return i + 1;
        if (i > copied) {
            const std::size_t len = i - copied;
#ifdef LUMERITH_SSE2
            if (len <= SLACK && copied + SLACK <= s.size()) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + copied)));
            } else {
                std::memcpy(d, s.data() + copied, len);
            }
#else
            std::memcpy(d, s.data() + copied, len);
#endif
            d += len;
            in_run = false;
        }
        if (!in_run) *d++ = ' ';
        in_run = true;
        // The rest of the run goes with it, so a space inside a run need not
        // be a place to look at.
        std::size_t j = i + n;
        for (std::size_t m; j < s.size() && (m = space_length_at(s, j)) != 0;) j += m;
        copied = j;
        return copied;
    };
    std::size_t i = 0;
#ifdef LUMERITH_SSE2
    // Sixteen bytes at a time, looking only at the places where white space
    // may begin. A plain space before a byte that can begin no white space
    // stays as it is, so it is no such place: a run is taken whole from its
    // first character.
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i c2 = _mm_set1_epi8(static_cast<char>(0xC2));
    const __m128i e1 = _mm_set1_epi8(static_cast<char>(0xE1));
    const __m128i two = _mm_set1_epi8(2);
    const auto may_begin_space = [&](__m128i v) {
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, space), v);  // <= 0x20
        const __m128i from_e1 = _mm_sub_epi8(v, e1);
        const __m128i e1_to_e3 = _mm_cmpeq_epi8(_mm_min_epu8(from_e1, two), from_e1);
        return _mm_or_si128(_mm_or_si128(low, _mm_cmpeq_epi8(v, c2)), e1_to_e3);
    };
    // The places among the sixteen bytes at `q`, of which those in `valid` are the text's.
    const auto places_at = [&](const char* q, unsigned valid) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1));
        const __m128i is_space = _mm_cmpeq_epi8(v, space);
        const __m128i places = _mm_or_si128(_mm_andnot_si128(is_space, may_begin_space(v)),
                                            _mm_and_si128(is_space, may_begin_space(after)));
        return static_cast<unsigned>(_mm_movemask_epi8(places)) & valid;
    };
    const auto take_places = [&](unsigned mask) {
        std::size_t next = i;  // places before this belong to a space already taken
        while (mask != 0) {
            const std::size_t p = i + lowest_bit(mask);
            mask &= mask - 1;
            if (p >= next) next = at(p);
        }
        return next;
    };
    while (i + 17 <= s.size()) {
        const std::size_t next = take_places(places_at(s.data() + i, 0xFFFFu));
        // A space that ran past the block: go on after it.
        i = std::max(i + 16, next);
    }
    if (i < s.size()) {
        // The last bytes, from a copy with zeros after them (a zero byte, as
        // the text's end, keeps a space before it a place).
        char tail[33] = {};
        const std::size_t n = s.size() - i;
        std::memcpy(tail, s.data() + i, n);
        take_places(places_at(tail, n >= 16 ? 0xFFFFu : (1u << n) - 1u));
        i = s.size();
    }
#endif
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c > 0x20 && c != 0xC2 && (c < 0xE1 || c > 0xE3)) {
            ++i;
            continue;
        }
        i = at(i);
    }
    std::memcpy(d, s.data() + copied, s.size() - copied);
    d += s.size() - copied;
    out.resize(base + static_cast<std::size_t>(d - start));
}

namespace {
// Declared early because utf8_valid_prefix calls it, while its definition comes later.
std::size_t utf8_valid_prefix_scalar(std::string_view s) noexcept;

#if defined(__GNUC__) && defined(__x86_64__)
// The whole-block check of Keiser and Lemire ("Validating UTF-8 in less than
// one instruction per byte"): three table look-ups on the nibbles of each
// byte and of the one before flag every misplaced, overlong, surrogate or too
// large sequence, 32 bytes at a time. It says only whether a block is wrong;
// the exact place is found by the byte-wise check.
constexpr std::uint8_t TOO_SHORT = 1 << 0;
constexpr std::uint8_t TOO_LONG = 1 << 1;
constexpr std::uint8_t OVERLONG_3 = 1 << 2;
constexpr std::uint8_t TOO_LARGE = 1 << 3;
constexpr std::uint8_t SURROGATE = 1 << 4;
constexpr std::uint8_t OVERLONG_2 = 1 << 5;
constexpr std::uint8_t TOO_LARGE_1000 = 1 << 6;
// Shares its bit with TOO_LARGE_1000. Both concern an F_ byte followed by 8_, and only the
// presence of an error counts, so nine conditions fit into eight bits.
constexpr std::uint8_t OVERLONG_4 = 1 << 6;
// Not an error by itself: a continuation after a continuation is right inside a longer sequence.
// It has to be the top bit, because it is compared with must_continue, which uses 0x80.
constexpr std::uint8_t TWO_CONTS = 1 << 7;
// These three do not depend on the low nibble of the first byte, so every entry of first_low lets
// them through.
constexpr std::uint8_t CARRY = TOO_SHORT | TOO_LONG | TWO_CONTS;

// The AVX2 shuffle looks up within each 16-byte half separately, so both halves need a copy of the
// table.
__attribute__((target("avx2"))) inline __m256i table16(std::uint8_t const (&t)[16]) {
    const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    return _mm256_broadcastsi128_si256(half);
}

// The length of the prefix that the block check passed (a multiple of 32, less
// the bytes of a sequence still open at its end), from where the byte-wise
// check goes on.
__attribute__((target("avx2"))) std::size_t utf8_blocks_avx2(const unsigned char* p, std::size_t n) noexcept {
    static constexpr std::uint8_t first_high[16] = {TOO_LONG,
                                                    TOO_LONG,
                                                    TOO_LONG,
                                                    TOO_LONG,
                                                    TOO_LONG,
                                                    TOO_LONG,
                                                    TOO_LONG,
                                                    TOO_LONG,  // ASCII
                                                    TWO_CONTS,
                                                    TWO_CONTS,
                                                    TWO_CONTS,
                                                    TWO_CONTS,                           // continuation
                                                    TOO_SHORT | OVERLONG_2,              // C_
                                                    TOO_SHORT,                           // D_
                                                    TOO_SHORT | OVERLONG_3 | SURROGATE,  // E_
                                                    TOO_SHORT | TOO_LARGE | TOO_LARGE_1000 | OVERLONG_4};  // F_
    static constexpr std::uint8_t first_low[16] = {CARRY | OVERLONG_3 | OVERLONG_2 | OVERLONG_4,           // _0
                                                   CARRY | OVERLONG_2,                                     // _1
                                                   CARRY,
                                                   CARRY,              // _2, _3
                                                   CARRY | TOO_LARGE,  // _4
                                                   CARRY | TOO_LARGE | TOO_LARGE_1000,
                                                   CARRY | TOO_LARGE | TOO_LARGE_1000,
                                                   CARRY | TOO_LARGE | TOO_LARGE_1000,
                                                   CARRY | TOO_LARGE | TOO_LARGE_1000,
                                                   CARRY | TOO_LARGE | TOO_LARGE_1000,
                                                   CARRY | TOO_LARGE | TOO_LARGE_1000,
                                                   CARRY | TOO_LARGE | TOO_LARGE_1000,
                                                   CARRY | TOO_LARGE | TOO_LARGE_1000,
                                                   CARRY | TOO_LARGE | TOO_LARGE_1000 | SURROGATE,  // _D
                                                   CARRY | TOO_LARGE | TOO_LARGE_1000,
                                                   CARRY | TOO_LARGE | TOO_LARGE_1000};
    static constexpr std::uint8_t second_high[16] = {
        TOO_SHORT,
        TOO_SHORT,
        TOO_SHORT,
        TOO_SHORT,
        TOO_SHORT,
        TOO_SHORT,
        TOO_SHORT,
        TOO_SHORT,                                                                     // ASCII
        TOO_LONG | OVERLONG_2 | TWO_CONTS | OVERLONG_3 | TOO_LARGE_1000 | OVERLONG_4,  // 8_
        TOO_LONG | OVERLONG_2 | TWO_CONTS | OVERLONG_3 | TOO_LARGE,                    // 9_
        TOO_LONG | OVERLONG_2 | TWO_CONTS | SURROGATE | TOO_LARGE,                     // A_
        TOO_LONG | OVERLONG_2 | TWO_CONTS | SURROGATE | TOO_LARGE,                     // B_
        TOO_SHORT,
        TOO_SHORT,
        TOO_SHORT,
        TOO_SHORT};  // lead bytes
    const __m256i t_first_high = table16(first_high);
    const __m256i t_first_low = table16(first_low);
    const __m256i t_second_high = table16(second_high);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    // A block whose last bytes open a sequence needs the next block to close it.
    const __m256i open_limit = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                                                static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
    __m256i prev = _mm256_setzero_si256();
    __m256i open = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        if (_mm256_movemask_epi8(in) == 0) {
            // All ASCII: fine unless the block before left a sequence open.
            if (!_mm256_testz_si256(open, open)) break;
            prev = in;
            continue;
        }
        const __m256i before = _mm256_permute2x128_si256(prev, in, 0x21);
        const __m256i prev1 = _mm256_alignr_epi8(in, before, 15);
        const __m256i prev2 = _mm256_alignr_epi8(in, before, 14);
        const __m256i prev3 = _mm256_alignr_epi8(in, before, 13);
        const __m256i hi1 = _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble);
        const __m256i lo1 = _mm256_and_si256(prev1, nibble);
        const __m256i hi2 = _mm256_and_si256(_mm256_srli_epi16(in, 4), nibble);
        const __m256i special = _mm256_and_si256(
            _mm256_and_si256(_mm256_shuffle_epi8(t_first_high, hi1), _mm256_shuffle_epi8(t_first_low, lo1)),
            _mm256_shuffle_epi8(t_second_high, hi2));
        const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
        const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
        const __m256i must_continue =
            _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
        const __m256i error = _mm256_xor_si256(special, must_continue);
        if (!_mm256_testz_si256(error, error)) break;
        open = _mm256_subs_epu8(in, open_limit);
        prev = in;
    }
    // Back to the start of a sequence that the last block may have left open.
    std::size_t back = 0;
    while (back < 3 && i > back && (p[i - back - 1] & 0xC0) == 0x80) ++back;
    if (i > back && p[i - back - 1] >= 0xC0) ++back;
    return i - back;
}

// The processor is asked once and the answer kept. utf8_blocks_avx2 may run only after this
// returned true, since its instructions fault on a processor without them.
bool has_avx2() noexcept {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif
}  // namespace

// Returns the offset of the first byte that starts no valid sequence, or s.size(). A sequence cut
// off at the end counts as invalid, so the result is then its first byte.
std::size_t utf8_valid_prefix(std::string_view s) noexcept {
#if defined(__GNUC__) && defined(__x86_64__)
    if (s.size() >= 64 && has_avx2()) {
        const auto* p = reinterpret_cast<const unsigned char*>(s.data());
        const std::size_t checked = utf8_blocks_avx2(p, s.size());
        // `checked` lies on the start of a sequence, so the scan can begin there and the two
        // lengths add up.
        return checked + utf8_valid_prefix_scalar(s.substr(checked));
    }
#endif
    return utf8_valid_prefix_scalar(s);
}

namespace {
std::size_t utf8_valid_prefix_scalar(std::string_view s) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    auto cont = [&](std::size_t k) { return (p[k] & 0xC0) == 0x80; };
    while (i < n) {
        if (p[i] < 0x80) {
            // ASCII fast path: most documents are mostly ASCII.
#if LUMERITH_SSE2
            while (i + 16 <= n) {
                const unsigned high =
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))));
                if (high) {
                    i += lowest_bit(high);
                    break;
                }
                i += 16;
            }
#endif
            while (i < n && p[i] < 0x80) ++i;
            continue;
        }
        const unsigned char c = p[i];
        if (c >= 0xE1 && c <= 0xEC && i + 2 < n && cont(i + 1) && cont(i + 2)) {
            i += 3;  // most of Japanese text
        } else {
            const std::size_t len = valid_sequence_length(s, i);
            if (len == 0) return i;
            i += len;
        }
    }
    return n;
}

}  // namespace

bool utf8_cut_sequence(std::string_view rest) noexcept {
    if (rest.empty() || rest.size() > 3) return false;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
    const unsigned char c = b(0);
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF)
        need = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        need = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else
        return false;
    if (rest.size() >= need) return false;
    if (rest.size() >= 2 && (b(1) < lo || b(1) > hi)) return false;
    for (std::size_t i = 2; i < rest.size(); ++i)
        if ((b(i) & 0xC0) != 0x80) return false;
    return true;
}

bool is_valid_utf8(std::string_view s) noexcept { return utf8_valid_prefix(s) == s.size(); }

std::string drop_invalid_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t n = valid_sequence_length(s, pos);
        if (n == 0) {
            ++pos;
            continue;
        }
        out.append(s.substr(pos, n));
        pos += n;
    }
    return out;
}

}  // namespace lumerith
