// Folding with ICU: NFKC for width, full case folding for case, and a table
// for kana. The work is cut into normalisation chunks (a character with a
// boundary before it and the marks that follow), so that each chunk folds on
// its own, the folded bytes of a chunk map back to the whole chunk, and
// chunks that no choice changes are copied byte for byte.
#include "text/fold.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "text/text.h"

namespace lumerith {

namespace {

enum : std::uint8_t {
    BOUNDARY = 1,      // NFKC never joins it with what comes before
    WIDTH_SAME = 2,    // alone, NFKC leaves it as it is
    CASE_CHANGES = 4,  // full case folding changes it
    SPACE = 8,         // one of the white-space characters, never folded
};

const icu::Normalizer2& nfkc_normaliser() {
    static const icu::Normalizer2* n = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* p = icu::Normalizer2::getNFKCInstance(status);
        if (U_FAILURE(status)) throw std::runtime_error("NFKC normaliser unavailable");
        return p;
    }();
    return *n;
}

std::uint8_t flags_of(char32_t cp) {
    const icu::Normalizer2& n = nfkc_normaliser();
    const UChar32 c = static_cast<UChar32>(cp);
    std::uint8_t f = 0;
    icu::UnicodeString decomposition;
    if (n.hasBoundaryBefore(c)) {
        f |= BOUNDARY;
        if (!n.getDecomposition(c, decomposition) && u_getCombiningClass(c) == 0) f |= WIDTH_SAME;
    }
    // Asked of the full folding itself: the Unicode property is defined on
    // the decomposed form, and misses ῶ, which folds to ω and a mark.
    UChar in[2];
    int32_t in_len = 0;
    U16_APPEND_UNSAFE(in, in_len, c);
    UChar out[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t out_len = u_strFoldCase(out, 8, in, in_len, U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status) || out_len != in_len || u_memcmp(in, out, in_len) != 0) f |= CASE_CHANGES;
    if (is_space(cp)) f |= SPACE;
    return f;
}

// The flags of the Basic Multilingual Plane, worked out once; the rest are
// asked of ICU each time (they are rare in office documents).
class FlagTable {
public:
    FlagTable() : flags_(std::make_unique<std::array<std::uint8_t, 0x10000>>()) {
        for (char32_t c = 0; c < 0x10000; ++c) (*flags_)[c] = (c >= 0xD800 && c <= 0xDFFF) ? 0 : flags_of(c);
    }
    std::uint8_t operator()(char32_t cp) const { return cp < 0x10000 ? (*flags_)[cp] : flags_of(cp); }

private:
    std::unique_ptr<std::array<std::uint8_t, 0x10000>> flags_;
};

const FlagTable& flag_table() {
    static const FlagTable table;
    return table;
}

bool is_folded_kana(char32_t cp) noexcept { return (cp >= 0x30A1 && cp <= 0x30F6) || cp == 0x30FD || cp == 0x30FE; }
char32_t kana_fold(char32_t cp) noexcept { return is_folded_kana(cp) ? cp - 0x60 : cp; }

// The code point at s[pos] and its length; 0 as the length for a byte that
// begins no valid sequence.
char32_t decode(std::string_view s, std::size_t pos, std::size_t& len) noexcept {
    // Kana, kanji and full-width forms are three bytes whose second byte is
    // never restricted: decoded here, the rest by the general walk.
    const auto c = static_cast<unsigned char>(s[pos]);
    if (((c >= 0xE1 && c <= 0xEC) || c >= 0xEE) && c <= 0xEF && pos + 2 < s.size()) {
        const auto b1 = static_cast<unsigned char>(s[pos + 1]);
        const auto b2 = static_cast<unsigned char>(s[pos + 2]);
        if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
            len = 3;
            return (char32_t{c & 0x0Fu} << 12) | (char32_t{b1 & 0x3Fu} << 6) | char32_t{b2 & 0x3Fu};
        }
    }
    std::size_t next = pos;
    const char32_t cp = next_code_point(s, next);
    len = next - pos;
    if (cp == 0xFFFD && len != 3) len = 0;
    return cp;
}

// Whether a character on its own (a chunk of one) changes under `o`.
bool changes(char32_t cp, std::uint8_t f, const MatchOptions& o) noexcept {
    return (o.ignore_width && !(f & WIDTH_SAME)) || (o.ignore_case && (f & CASE_CHANGES)) ||
           (o.ignore_kana && is_folded_kana(cp));
}

void append_kana_folded(std::string& out, std::string_view s, bool kana) {
    if (!kana) {
        out.append(s);
        return;
    }
    for (std::size_t pos = 0; pos < s.size();) {
        std::size_t len = 0;
        const char32_t cp = decode(s, pos, len);
        if (len == 0 || !is_folded_kana(cp)) {
            out.append(s.substr(pos, len == 0 ? 1 : len));
            pos += len == 0 ? 1 : len;
            continue;
        }
        append_utf8(out, kana_fold(cp));
        pos += len;
    }
}

// A chunk through ICU: NFKC, case folding and NFKC again, as chosen; then kana.
void append_icu_folded(std::string& out, std::string_view chunk, const MatchOptions& o) {
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(chunk.data(), static_cast<int32_t>(chunk.size())));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2& n = nfkc_normaliser();
    if (o.ignore_width) u = n.normalize(u, status);
    if (o.ignore_case) {
        u.foldCase(U_FOLD_CASE_DEFAULT);
        if (o.ignore_width) u = n.normalize(u, status);
    }
    if (U_FAILURE(status)) throw std::runtime_error("NFKC normalisation failed");
    std::string folded;
    u.toUTF8String(folded);
    append_kana_folded(out, folded, o.ignore_kana);
}

}  // namespace

namespace {

// From `pos`, the start of the first character that a choice changes, or
// n; `chunk` gets the start of its chunk (where folding must begin).
std::size_t first_change(std::string_view text, std::size_t pos, const MatchOptions& o, const FlagTable& flags,
                         std::size_t& chunk) {
    const std::size_t n = text.size();
    chunk = pos;
    while (pos < n) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            // A run of ASCII at once.
            std::size_t end = pos;
            while (end < n && static_cast<unsigned char>(text[end]) < 0x80) {
                const auto a = static_cast<unsigned char>(text[end]);
                if (o.ignore_case && a >= 'A' && a <= 'Z') {
                    chunk = end;
                    return end;
                }
                ++end;
            }
            chunk = end - 1;
            pos = end;
            continue;
        }
        std::size_t len = 0;
        const char32_t cp = decode(text, pos, len);
        if (len == 0) {
            chunk = pos++;
            continue;
        }
        const std::uint8_t f = flags(cp);
        if (!(f & SPACE) && changes(cp, f, o)) return pos;
        if (!o.ignore_width || (f & (BOUNDARY | SPACE))) chunk = pos;
        pos += len;
    }
    return n;
}

}  // namespace

void FoldedText::assign(std::string_view text, const MatchOptions& o) {
    view_ = text;
    original_size_ = text.size();
    buf_.clear();
    from_.clear();
    if (!o.any()) return;
    const FlagTable& flags = flag_table();
    const std::size_t n = text.size();
    std::size_t chunk = 0;
    // Most text holds nothing to fold, and then stays as it is.
    if (first_change(text, 0, o, flags, chunk) >= n) return;

    buf_.reserve(n + n / 4 + 16);
    from_.reserve(n + n / 4 + 17);
    // Unchanged bytes map one to one.
    const auto copy = [&](std::size_t from, std::size_t to) {
        buf_.append(text.substr(from, to - from));
        const std::size_t at = from_.size();
        from_.resize(at + (to - from));
        std::size_t* out = from_.data() + at;
        for (std::size_t i = from; i < to; ++i) *out++ = i;
    };
    std::size_t pos = 0;
    while (pos < n) {
        // The stretch that nothing changes goes over whole, then one chunk is folded.
        if (first_change(text, pos, o, flags, chunk) >= n) {
            copy(pos, n);
            break;
        }
        copy(pos, chunk);
        pos = chunk;
        const std::size_t start = pos;
        const auto c = static_cast<unsigned char>(text[pos]);
        std::size_t len = 1;
        char32_t cp = c;
        std::uint8_t f = is_space(c) ? (BOUNDARY | WIDTH_SAME | SPACE) : (BOUNDARY | WIDTH_SAME);
        if (c >= 'A' && c <= 'Z') f |= CASE_CHANGES;
        if (c >= 0x80) {
            cp = decode(text, pos, len);
            if (len == 0) {
                // Not UTF-8: kept, a chunk of its own.
                copy(pos, pos + 1);
                ++pos;
                continue;
            }
            f = flags(cp);
        }
        pos += len;
        // With width, the marks that follow join the chunk.
        bool several = false;
        if (o.ignore_width && !(f & SPACE)) {
            while (pos < n) {
                std::size_t next_len = 0;
                if (static_cast<unsigned char>(text[pos]) < 0x80) break;
                const char32_t next = decode(text, pos, next_len);
                if (next_len == 0 || (flags(next) & (BOUNDARY | SPACE))) break;
                pos += next_len;
                several = true;
            }
        }
        if ((f & SPACE) || !(several || changes(cp, f, o))) {
            copy(start, pos);
        } else if (c < 0x80 && !several) {
            // An upper-case ASCII letter.
            buf_.push_back(static_cast<char>(c + ('a' - 'A')));
            from_.push_back(start);
        } else if (several || (o.ignore_width && !(f & WIDTH_SAME)) || (o.ignore_case && (f & CASE_CHANGES))) {
            append_icu_folded(buf_, text.substr(start, pos - start), o);
            from_.resize(buf_.size(), start);
        } else {
            // Kana alone.
            append_utf8(buf_, kana_fold(cp));
            from_.resize(buf_.size(), start);
        }
    }
    from_.push_back(n);
    view_ = buf_;
}

std::size_t FoldedText::original_begin(std::size_t folded) const noexcept {
    if (from_.empty()) return folded;
    return folded < from_.size() ? from_[folded] : original_size_;
}

std::size_t FoldedText::original_end(std::size_t folded_end) const noexcept {
    if (from_.empty()) return folded_end;
    if (folded_end == 0) return 0;
    if (folded_end >= from_.size() - 1) return original_size_;
    const std::size_t piece = from_[folded_end - 1];
    std::size_t i = folded_end;
    while (from_[i] == piece) ++i;  // the sentinel at the end differs
    return from_[i];
}

std::size_t FoldedText::folded_offset(std::size_t original) const noexcept {
    if (from_.empty()) return std::min(original, view_.size());
    return static_cast<std::size_t>(std::lower_bound(from_.begin(), from_.end() - 1, original) - from_.begin());
}

std::string fold_text(std::string_view text, const MatchOptions& options) {
    FoldedText f;
    f.assign(text, options);
    return std::string(f.text());
}

}  // namespace lumerith
