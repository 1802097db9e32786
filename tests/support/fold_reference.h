// A plain, slow folding for checking the matcher's: each stretch between
// white space and bytes that are not UTF-8 folded whole by ICU, nothing cut
// into chunks, nothing skipped; positions mapped back by folding every prefix.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "text/fold.h"
#include "text/text.h"

namespace lumerith::testing {

inline std::string reference_fold_stretch(std::string_view s, const MatchOptions& o) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFKCInstance(status);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    if (o.ignore_width) u = n->normalize(u, status);
    if (o.ignore_case) {
        u.foldCase(U_FOLD_CASE_DEFAULT);
        if (o.ignore_width) u = n->normalize(u, status);
    }
    std::string out;
    u.toUTF8String(out);
    if (!o.ignore_kana) return out;
    std::string kana;
    for (std::size_t pos = 0; pos < out.size();) {
        char32_t cp = next_code_point(out, pos);
        if ((cp >= 0x30A1 && cp <= 0x30F6) || cp == 0x30FD || cp == 0x30FE) cp -= 0x60;
        append_utf8(kana, cp);
    }
    return kana;
}

// Bytes that begin no valid UTF-8 sequence, and white space, are kept as they are.
inline std::string reference_fold(std::string_view s, const MatchOptions& o) {
    if (!o.any()) return std::string(s);
    std::string out;
    std::size_t stretch = 0;
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t next = pos;
        const char32_t cp = next_code_point(s, next);
        const bool invalid = cp == 0xFFFD && next - pos != 3;
        if (invalid || is_space(cp)) {
            out += reference_fold_stretch(s.substr(stretch, pos - stretch), o);
            out.append(s.substr(pos, next - pos));
            stretch = next;
        }
        pos = next;
    }
    out += reference_fold_stretch(s.substr(stretch), o);
    return out;
}

// The original range of the folded range [begin, end): from the last cut at
// or before `begin` to the first cut at or after `end`. A cut is a character
// boundary where the fold of what comes before is the start of the fold of
// the whole, and (under width) nothing follows that NFKC may join to it.
inline std::pair<std::size_t, std::size_t> reference_original(std::string_view s, std::size_t begin, std::size_t end,
                                                              const MatchOptions& o) {
    const std::string whole = reference_fold(s, o);
    std::size_t b = 0;
    std::size_t e = s.size();
    bool apart = true;
    for (std::size_t i = 0;;) {
        std::size_t next = i;
        const char32_t cp = i < s.size() ? next_code_point(s, next) : 0;
        // A character whose fold NFKC may join to what precedes it (a combining mark, ﾞ, a
        // trailing jamo) stays with it.
        bool mark = false;
        if (i < s.size() && o.ignore_width && !apart && !(cp == 0xFFFD && next - i != 3)) {
            const std::string alone = reference_fold_stretch(s.substr(i, next - i), o);
            std::size_t p = 0;
            UErrorCode status = U_ZERO_ERROR;
            const icu::Normalizer2* n = icu::Normalizer2::getNFKCInstance(status);
            mark = !alone.empty() && !n->hasBoundaryBefore(static_cast<UChar32>(next_code_point(alone, p)));
        }
        const std::string prefix = reference_fold(s.substr(0, i), o);
        if (!mark && whole.compare(0, prefix.size(), prefix) == 0) {
            if (prefix.size() <= begin) b = i;
            if (prefix.size() >= end) {
                e = i;
                break;
            }
        }
        if (i >= s.size()) break;
        // White space and bytes that are not UTF-8 stand apart: a mark after them starts afresh.
        apart = (cp == 0xFFFD && next - i != 3) || is_space(cp);
        i = next;
    }
    return {b, e};
}

}  // namespace lumerith::testing
