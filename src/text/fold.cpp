// Folding with ICU: NFKC for width, full case folding for case, and a table
// for kana. The work is cut into normalisation chunks (a character with a
// boundary before it and the marks that follow), so that each chunk folds on
// its own, the folded bytes of a chunk map back to the whole chunk, and
// chunks that no choice changes are copied byte for byte.
#include "text/fold.h"

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/ustring.h>

#include "text/text.h"

namespace lumerith {

namespace {

enum : std::uint8_t {
    BOUNDARY = 1,       // NFKC never joins it with what comes before
    WIDTH_SAME = 2,     // alone, NFKC leaves it as it is
    CASE_CHANGES = 4,   // full case folding changes it
    SPACE = 8,          // one of the white-space characters, never folded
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

void FoldedText::assign(std::string_view text, const MatchOptions& o) {
    view_ = text;
    original_size_ = text.size();
    buf_.clear();
    from_.clear();
    if (!o.any()) return;
    const FlagTable& flags = flag_table();
    const std::size_t n = text.size();

    // The quick scan: the first character that changes, and the start of
    // its chunk. Nothing changes in most text, which then stays as it is.
    std::size_t pos = 0;
    std::size_t chunk = 0;
    while (pos < n) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            if (o.ignore_case && c >= 'A' && c <= 'Z') break;
            chunk = pos++;
            continue;
        }
        std::size_t len = 0;
        const char32_t cp = decode(text, pos, len);
        if (len == 0) {
            chunk = pos++;
            continue;
        }
        const std::uint8_t f = flags(cp);
        if (!(f & SPACE) && changes(cp, f, o)) break;
        if (!o.ignore_width || (f & (BOUNDARY | SPACE))) chunk = pos;
        pos += len;
    }
    if (pos >= n) return;

    buf_.reserve(n + n / 4 + 16);
    from_.reserve(n + n / 4 + 17);
    buf_.append(text.substr(0, chunk));
    for (std::size_t i = 0; i < chunk; ++i) from_.push_back(i);
    pos = chunk;
    while (pos < n) {
        const std::size_t start = pos;
        const auto c = static_cast<unsigned char>(text[pos]);
        std::size_t len = 1;
        char32_t cp = c;
        std::uint8_t f = is_space(c) ? (BOUNDARY | WIDTH_SAME | SPACE) : (BOUNDARY | WIDTH_SAME);
        if (c >= 0x80) {
            cp = decode(text, pos, len);
            if (len == 0) {
                // Not UTF-8: kept, a chunk of its own.
                buf_.push_back(text[pos]);
                from_.push_back(pos++);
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
                const auto b = static_cast<unsigned char>(text[pos]);
                if (b < 0x80) break;
                const char32_t next = decode(text, pos, next_len);
                if (next_len == 0) break;
                const std::uint8_t nf = flags(next);
                if (nf & (BOUNDARY | SPACE)) break;
                pos += next_len;
                several = true;
            }
        }
        const std::size_t before = buf_.size();
        if (f & SPACE) {
            buf_.append(text.substr(start, len));
        } else if (c < 0x80 && !several) {
            buf_.push_back(o.ignore_case && c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : text[start]);
        } else if (several || (o.ignore_width && (!(f & WIDTH_SAME) || (o.ignore_case && (f & CASE_CHANGES)))) ||
                   (o.ignore_case && (f & CASE_CHANGES))) {
            append_icu_folded(buf_, text.substr(start, pos - start), o);
            from_.resize(buf_.size(), start);
            continue;
        } else if (o.ignore_kana && is_folded_kana(cp)) {
            append_utf8(buf_, kana_fold(cp));
            from_.resize(buf_.size(), start);
            continue;
        } else {
            buf_.append(text.substr(start, len));
        }
        // Unchanged bytes map one to one.
        for (std::size_t i = before; i < buf_.size(); ++i) from_.push_back(start + (i - before));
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

std::string fold_text(std::string_view text, const MatchOptions& options) {
    FoldedText f;
    f.assign(text, options);
    return std::string(f.text());
}

}  // namespace lumerith
