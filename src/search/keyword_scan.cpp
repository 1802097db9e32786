#include "search/keyword_scan.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "text/simd.h"

namespace lumerith {

namespace {

// How common a byte is in office text, Japanese and English mixed: higher is
// more common. Only the order matters; it picks the probe bytes that let the
// fewest positions through to a full comparison.
int byte_rank(unsigned char c) noexcept {
    if (c == ' ') return 255;
    if (c == 0xE3) return 240;  // kana and Japanese punctuation all start with it
    if (c >= 'a' && c <= 'z') return std::strchr("etaoinsrhldcu", c) ? 210 : 150;
    if (c >= 0xE4 && c <= 0xE9) return 200;  // most kanji
    if (c >= '0' && c <= '9') return 160;
    if (c >= 0x80 && c <= 0xBF) return 130;  // continuation bytes spread over 64 values
    if (std::strchr(",.-/:;()=<>\"'_\t\r\n", c) && c != 0) return 140;
    if (c == 0xEF) return 120;  // full-width forms
    if (c >= 'A' && c <= 'Z') return 110;
    if (c >= 0xC2 && c <= 0xDF) return 70;
    if (c < 0x80) return 60;
    return 30;
}

}  // namespace

KeywordScanner::KeywordScanner(std::span<const std::string> keywords) {
    keys_.reserve(keywords.size());
    min_len_ = keywords.empty() ? 0 : SIZE_MAX;
    for (const std::string& text : keywords) {
        Key key;
        key.text = text;
        const std::size_t n = text.size();
        if (n > 0) {
            std::uint32_t best = 0;
            for (std::uint32_t i = 1; i < n; ++i)
                if (byte_rank(static_cast<unsigned char>(text[i])) < byte_rank(static_cast<unsigned char>(text[best])))
                    best = i;
            std::uint32_t second = best;
            for (std::uint32_t i = 0; i < n; ++i) {
                if (i == best) continue;
                if (second == best) {
                    second = i;
                    continue;
                }
                const int ri = byte_rank(static_cast<unsigned char>(text[i]));
                const int rs = byte_rank(static_cast<unsigned char>(text[second]));
                // Of equally rare bytes, one that differs from the first probe filters more.
                const bool differs_i = text[i] != text[best];
                const bool differs_s = text[second] != text[best];
                if (ri < rs || (ri == rs && differs_i && !differs_s)) second = i;
            }
            key.probe1 = std::min(best, second);
            key.probe2 = std::max(best, second);
        }
        max_len_ = std::max(max_len_, n);
        min_len_ = std::min(min_len_, n);
        max_probe_ = std::max(max_probe_, key.probe2);
        keys_.push_back(std::move(key));
    }
}

namespace {

struct KeyView {
    const char* text;
    std::size_t len;
    std::uint32_t probe1;
    std::uint32_t probe2;
};

#if defined(__GNUC__) && defined(__x86_64__)
#define LUMERITH_AVX2 1
bool has_avx2() noexcept {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

// The block test with 32 start positions at a time, from `s` while the loads
// stay inside the text; returns true when `confirm` or `stop_after_block`
// ended the scan, and leaves `s` where the rest goes on.
template <class Confirm>
__attribute__((target("avx2"))) bool blocks_avx2(const char* p, std::size_t n, std::size_t& s,
                                                 std::span<const KeyView> keys, std::uint32_t max_probe,
                                                 const bool& stop_after_block, Confirm& confirm) noexcept {
    constexpr std::size_t MAX_KEYS = 8;
    if (keys.size() > MAX_KEYS) return false;
    __m256i b1[MAX_KEYS];
    __m256i b2[MAX_KEYS];
    for (std::size_t k = 0; k < keys.size(); ++k) {
        b1[k] = _mm256_set1_epi8(keys[k].text[keys[k].probe1]);
        b2[k] = _mm256_set1_epi8(keys[k].text[keys[k].probe2]);
    }
    if (keys.size() == 1) {
        const char* q1 = p + keys[0].probe1;
        const char* q2 = p + keys[0].probe2;
        for (; s + 32 + max_probe <= n; s += 32) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q1 + s));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q2 + s));
            const unsigned mask = static_cast<unsigned>(
                _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, b1[0]), _mm256_cmpeq_epi8(b, b2[0]))));
            if (mask && (confirm(0, mask, s) || stop_after_block)) return true;
        }
        return false;
    }
    for (; s + 32 + max_probe <= n; s += 32) {
        unsigned masks[MAX_KEYS];
        unsigned any = 0;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + s + keys[k].probe1));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + s + keys[k].probe2));
            masks[k] = static_cast<unsigned>(
                _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, b1[k]), _mm256_cmpeq_epi8(b, b2[k]))));
            any |= masks[k];
        }
        if (!any) continue;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (masks[k] && confirm(k, masks[k], s)) return true;
        }
        if (stop_after_block) return true;
    }
    return false;
}
#endif

// Calls on_match(k, pos) for each occurrence of each keyword wholly inside
// `text`, in rising position order for each keyword (the order between
// keywords is by blocks of 16 or 32 positions); stops when on_match returns true,
// or after the block in which `stop_after_block` was set.
template <class OnMatch>
void scan(std::string_view text, std::span<const KeyView> keys, std::size_t min_len, std::uint32_t max_probe,
          const bool& stop_after_block, OnMatch&& on_match) noexcept {
    const char* const p = text.data();
    const std::size_t n = text.size();
    if (keys.empty() || n < min_len || min_len == 0) return;
    const std::size_t last_start = n - min_len;

    // Confirms the candidate starts in `mask` (bit j: position s + j) for key k.
    auto confirm = [&](std::size_t k, unsigned mask, std::size_t s) -> bool {
        const KeyView& key = keys[k];
        while (mask) {
            const std::size_t pos = s + lowest_bit(mask);
            mask &= mask - 1;
            if (pos + key.len > n) break;  // later bits lie further right still
            if (std::memcmp(p + pos, key.text, key.len) == 0 && on_match(k, pos)) return true;
        }
        return false;
    };

    if (n < 16 + max_probe) {
        // Short texts (a cell, a paragraph): a search per keyword costs less
        // than setting up the blocks.
        const std::string_view whole(p, n);
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const std::string_view key(keys[k].text, keys[k].len);
            for (std::size_t pos = whole.find(key); pos != std::string_view::npos; pos = whole.find(key, pos + 1)) {
                if (on_match(k, pos)) return;
            }
        }
        return;
    }

#if LUMERITH_SSE2
    constexpr std::size_t MAX_KEYS_ON_STACK = 16;
    struct Probes {
        __m128i b1, b2;
    };
    Probes small_probes[MAX_KEYS_ON_STACK];
    std::vector<Probes> large_probes;
    Probes* probes = small_probes;
    if (keys.size() > MAX_KEYS_ON_STACK) {
        large_probes.resize(keys.size());
        probes = large_probes.data();
    }
    for (std::size_t k = 0; k < keys.size(); ++k) {
        probes[k].b1 = _mm_set1_epi8(keys[k].text[keys[k].probe1]);
        probes[k].b2 = _mm_set1_epi8(keys[k].text[keys[k].probe2]);
    }
    // One block of 16 start positions read from `q` (the text or the padded tail).
    auto block = [&](const char* q, std::size_t s, unsigned valid) -> bool {
        if (keys.size() == 1) {
            const KeyView& key = keys[0];
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + key.probe1));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + key.probe2));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
                                      _mm_cmpeq_epi8(a, probes[0].b1), _mm_cmpeq_epi8(b, probes[0].b2)))) &
                                  valid;
            return mask && confirm(0, mask, s);
        }
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const KeyView& key = keys[k];
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + key.probe1));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + key.probe2));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
                                      _mm_cmpeq_epi8(a, probes[k].b1), _mm_cmpeq_epi8(b, probes[k].b2)))) &
                                  valid;
            if (mask && confirm(k, mask, s)) return true;
        }
        return false;
    };

    std::size_t s = 0;
#if LUMERITH_AVX2
    if (has_avx2() && blocks_avx2(p, n, s, keys, max_probe, stop_after_block, confirm)) return;
#endif
    for (; s + 16 + max_probe <= n; s += 16) {
        if (block(p + s, s, 0xFFFFu) || stop_after_block) return;
    }
    if (s > last_start) return;
    // The tail: copied into a zero-padded buffer so the same block test reads
    // no byte past the text; candidates are confirmed against the text itself.
    const std::size_t tail = n - s;
    const std::size_t padded = ((last_start - s) / 16 + 1) * 16 + max_probe;
    std::array<char, 512> small;
    std::vector<char> large;
    char* buf = small.data();
    if (padded > small.size()) {
        large.resize(padded);
        buf = large.data();
    }
    std::memcpy(buf, p + s, tail);
    std::memset(buf + tail, 0, padded - tail);
    for (std::size_t off = 0; s + off <= last_start; off += 16) {
        const std::size_t left = last_start - (s + off) + 1;  // valid starts in this block
        const unsigned valid = left >= 16 ? 0xFFFFu : ((1u << left) - 1u);
        if (block(buf + off, s + off, valid) || stop_after_block) return;
    }
#else
    (void)max_probe;
    for (std::size_t s = 0; s <= last_start; ++s) {
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const KeyView& key = keys[k];
            if (s + key.len > n || p[s + key.probe1] != key.text[key.probe1] ||
                p[s + key.probe2] != key.text[key.probe2])
                continue;
            if (confirm(k, 1u, s)) return;
        }
        if (stop_after_block && s % 16 == 15) return;
    }
#endif
}

// The keys as plain views; small sets live on the stack.
class KeyViews {
public:
    template <class Keys>
    explicit KeyViews(const Keys& keys) {
        KeyView* out = keys.size() <= small_.size() ? small_.data() : (large_.resize(keys.size()), large_.data());
        for (std::size_t k = 0; k < keys.size(); ++k)
            out[k] = {keys[k].text.data(), keys[k].text.size(), keys[k].probe1, keys[k].probe2};
        views_ = {out, keys.size()};
    }
    std::span<const KeyView> views() const noexcept { return views_; }

private:
    std::array<KeyView, 8> small_;
    std::vector<KeyView> large_;
    std::span<const KeyView> views_;
};

}  // namespace

std::size_t KeywordScanner::find_first(std::string_view text) const noexcept {
    const KeyViews kv(keys_);
    std::size_t best = std::string_view::npos;
    // Keywords are tested block by block, so the first confirmed start of a
    // block is not yet the leftmost: finish the block, then stop.
    bool found = false;
    const bool single = keys_.size() == 1;
    scan(text, kv.views(), min_len_, max_probe_, found, [&](std::size_t, std::size_t pos) {
        best = std::min(best, pos);
        found = true;
        return single;  // other keywords of this block may start further left
    });
    return best;
}

bool KeywordScanner::tally(std::string_view text, std::uint64_t base, std::uint64_t ends_after,
                           std::span<KeywordTally> tallies) const noexcept {
    const KeyViews kv(keys_);
    bool any = false;
    const bool never = false;
    scan(text, kv.views(), min_len_, max_probe_, never, [&](std::size_t k, std::size_t pos) {
        const std::uint64_t start = base + pos;
        const std::uint64_t end = start + keys_[k].text.size();
        KeywordTally& t = tallies[k];
        if (end > ends_after && start >= t.next_allowed) {
            if (t.count == 0) t.first = start;
            ++t.count;
            t.next_allowed = end;
            any = true;
        }
        return false;
    });
    return any;
}

bool KeywordScanner::tally_folded(const FoldedText& text, std::uint64_t base, std::uint64_t ends_after,
                                  std::uint64_t limit, std::span<KeywordTally> tallies) const {
    const KeyViews kv(keys_);
    std::vector<std::uint64_t> before(keys_.size());
    std::vector<std::size_t> folded_next(keys_.size(), 0);
    for (std::size_t k = 0; k < keys_.size(); ++k) before[k] = tallies[k].next_allowed;
    bool any = false;
    const bool never = false;
    scan(text.text(), kv.views(), min_len_, max_probe_, never, [&](std::size_t k, std::size_t pos) {
        const std::size_t folded_end = pos + keys_[k].text.size();
        if (pos < folded_next[k]) return false;
        const std::uint64_t start = base + text.original_begin(pos);
        const std::uint64_t end = base + text.original_end(folded_end);
        KeywordTally& t = tallies[k];
        if (end > ends_after && end <= limit && start >= before[k]) {
            if (t.count == 0) {
                t.first = start;
                t.first_end = end;
            }
            ++t.count;
            t.next_allowed = end;
            folded_next[k] = folded_end;
            any = true;
        }
        return false;
    });
    return any;
}

}  // namespace lumerith
