// Folding for forgiving matches: letter case, width and compatibility forms,
// and hiragana/katakana, each by choice. Matching folds both the keywords and
// the text it searches, and maps what it finds back to the original text,
// which is what users see.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumerith {

// The differences a search overlooks; all off is the exact match.
struct MatchOptions {
    bool ignore_case = false;   // Unicode full case folding: Ä/ä, Σ/σ/ς, ﬀ/ff
    bool ignore_width = false;  // NFKC: ＡＢＣ/ABC, ｶﾞ/ガ, ①/1, ㍿/株式会社
    bool ignore_kana = false;   // katakana as hiragana (ァ–ヶ as ぁ–ゖ, ヽヾ as ゝゞ), after width

    bool any() const noexcept { return ignore_case || ignore_width || ignore_kana; }
    bool operator==(const MatchOptions&) const = default;
};

// A text as matching sees it under some options, with the original byte range
// every folded byte came from. A fold may change the length (ｶﾞ is two
// characters and ガ one; ㍿ one and 株式会社 four), so a range found in the
// folded text is mapped back through original_begin/original_end.
//
// What never folds: bytes that are not valid UTF-8 (kept one by one) and the
// white-space characters of is_space (kept as they are, so that splitting and
// previews see the same spaces). Text that no choice changes (ASCII without
// upper case, kanji, hiragana under width alone...) is not copied at all.
class FoldedText {
public:
    // Folds `text`, which must outlive the view text() then returns when no
    // choice changes it.
    void assign(std::string_view text, const MatchOptions& options);

    std::string_view text() const noexcept { return view_; }
    // Whether text() is the original itself, every offset mapping to itself.
    bool identity() const noexcept { return from_.empty(); }
    // The original offset where the character holding folded byte `folded` starts.
    std::size_t original_begin(std::size_t folded) const noexcept;
    // The original offset where the character holding folded byte
    // `folded_end - 1` ends (folded_end > 0).
    std::size_t original_end(std::size_t folded_end) const noexcept;
    // The first folded offset that maps to `original` or later.
    std::size_t folded_offset(std::size_t original) const noexcept;

private:
    std::string_view view_;
    std::string buf_;
    // For each folded byte, and one past the end, the original offset of the
    // start of the piece of text it came from. Empty for the identity.
    std::vector<std::size_t> from_;
    std::size_t original_size_ = 0;
};

// The folded form of `text` alone (a keyword).
std::string fold_text(std::string_view text, const MatchOptions& options);

}  // namespace lumerith
