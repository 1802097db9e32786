// Folding for forgiving matches: what each choice folds, what it keeps, and
// where each folded byte came from, checked against a plain fold of the whole.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/fold_reference.h"
#include "text/fold.h"
#include "text/text.h"

namespace lumerith {
namespace {

// The flags stand in the order case, width, kana.
constexpr MatchOptions CASE{true, false, false};
constexpr MatchOptions WIDTH{false, true, false};
constexpr MatchOptions KANA{false, false, true};
constexpr MatchOptions WIDTH_KANA{false, true, true};
constexpr MatchOptions ALL{true, true, true};

// The 29 white-space characters, each as UTF-8.
std::string all_spaces() {
    // The scan ends just past U+3000, the ideographic space, and appends in code point order.
    std::string s;
    for (char32_t cp = 0; cp < 0x3001; ++cp)
        if (is_space(cp)) append_utf8(s, cp);
    return s;
}

// An empty keyword checks the folding alone. A keyword with an empty hit must not be found at all.
struct FoldCase {
    const char* what;
    std::string text;
    MatchOptions options;
    std::string folded;
    std::string keyword{};  // as typed, folded like the text
    std::string hit{};      // the original characters of the keyword's first occurrence
};

// Folds each text, compares it with the reference, then finds the folded keyword and maps the hit
// back. In "ab㍿cd" the three bytes of ㍿ become twelve, so "社c" is found at folded bytes 11 to 15.
// Its start lies inside the expansion and maps back to the start of ㍿, giving original bytes 2 to
// 6, the whole "㍿c".
TEST(Fold, FoldsAndMapsBack) {
    const std::string spaces = all_spaces();
    const FoldCase cases[] = {
        {"case: Latin, Greek with final sigma, a ligature", "Ä Σσς ﬀ", CASE, "ä σσσ ff", "FF", "ﬀ"},
        {"case: ASCII only", "Hello WORLD", CASE, "hello world", "o w", "o W"},
        {"case leaves width and kana", "ＡカＢ", CASE, "ａカｂ", "ａ", "Ａ"},
        {"width: full-width letters", "ＡＢＣ", WIDTH, "ABC", "B", "Ｂ"},
        {"width: half-width kana with voiced marks", "ｶﾞｲﾄﾞ", WIDTH, "ガイド", "ド", "ﾄﾞ"},
        {"width: circled digit, square word, Kangxi radical", "①㍿⽇", WIDTH, "1株式会社日", "日", "⽇"},
        {"width leaves case", "ＡＢＣ", WIDTH, "ABC", "abc", ""},
        {"kana: katakana and iteration marks", "カタカナヽヾヷ", KANA, "かたかなゝゞヷ", "なゝ", "ナヽ"},
        {"kana alone leaves half-width kana", "ｶﾀｶﾅ", KANA, "ｶﾀｶﾅ", "かた", ""},
        {"kana after width", "ｶﾞｲﾄﾞ", WIDTH_KANA, "がいど", "い", "ｲ"},
        {"a length change at the start", "㍿abc", WIDTH, "株式会社abc", "abc", "abc"},
        {"in the middle", "ab㍿cd", WIDTH, "ab株式会社cd", "社c", "㍿c"},
        {"at the end", "xyz㍿", WIDTH, "xyz株式会社", "z株", "z㍿"},
        {"a keyword that folds longer", "株式会社と㍿", WIDTH, "株式会社と株式会社", "㍿", "株式会社"},
        {"a keyword that folds shorter", "ガイド", WIDTH, "ガイド", "ｶﾞｲ", "ガイ"},
        {"a keyword only across a fold boundary", "㍿㍿", WIDTH, "株式会社株式会社", "社株", "㍿㍿"},
        {"invalid UTF-8 kept byte for byte", "a\xff\xe3\x81Ａ\xc3", ALL,
         "a\xff\xe3\x81"
         "a\xc3",
         "a", "a"},
        {"a combining mark composes under width", "e\u0301t\u00e9", WIDTH, "\u00e9t\u00e9", "\u00e9", "e\u0301"},
        {"a typed combining mark matches the composed form", "caf\u00e9", WIDTH, "caf\u00e9", "e\u0301", "\u00e9"},
        {"a base letter under width misses its composed form", "e\u0301", WIDTH, "\u00e9", "e", ""},
        {"without width a mark stays apart", "E\u0301", CASE, "e\u0301", "e", "E"},
        {"a voiced mark joins its kana", "か\u3099ハ\u309a", ALL, "がぱ", "ぱ", "ハ\u309a"},
        {"white space is never folded", spaces, ALL, spaces},
        {"ideographic space stays beside folded text", "Ａ\u3000Ｂ", ALL, "a\u3000b", "b", "Ｂ"},
        {"nothing to fold", "漢字とひらがな", ALL, "漢字とひらがな"},
    };
    for (const FoldCase& c : cases) {
        SCOPED_TRACE(c.what);
        FoldedText f;
        f.assign(c.text, c.options);
        EXPECT_EQ(std::string(f.text()), c.folded);
        // The expected string is written by hand and the reference is computed, so a mistake in
        // either one shows up.
        EXPECT_EQ(std::string(f.text()), testing::reference_fold(c.text, c.options));
        // Every folded offset maps to a place no later than the next one's.
        for (std::size_t i = 0; i + 1 <= f.text().size(); ++i) {
            // Ends are exclusive, so i + 1 closes the single folded byte at i. Its original range
            // may not run backwards or past the text.
            EXPECT_LE(f.original_begin(i), f.original_end(i + 1));
            EXPECT_LE(f.original_end(i + 1), c.text.size());
        }
        if (c.keyword.empty()) continue;
        // The keyword gets the same options as the text; otherwise a typed ｶﾞｲ could not meet the
        // folded ガイ.
        const std::string key = fold_text(c.keyword, c.options);
        const std::size_t at = f.text().find(key);
        if (c.hit.empty()) {
            EXPECT_EQ(at, std::string_view::npos);
            continue;
        }
        // A miss ends the whole test here, because the offsets below mean nothing for npos.
        ASSERT_NE(at, std::string_view::npos);
        const std::size_t begin = f.original_begin(at);
        const std::size_t end = f.original_end(at + key.size());
        EXPECT_EQ(c.text.substr(begin, end - begin), c.hit);
        // Checks the offsets as well as the characters, since the same characters could also stand
        // elsewhere in the text.
        EXPECT_EQ(std::make_pair(begin, end), testing::reference_original(c.text, at, at + key.size(), c.options));
    }
}

TEST(Fold, AllOffLeavesTheTextItself) {
    FoldedText f;
    const std::string text = "ＡＢＣ ｶﾞ ㍿";
    f.assign(text, {});
    EXPECT_TRUE(f.identity());
    // Comparing addresses shows that the text is viewed and not copied, which equal contents would
    // not prove. The string must therefore outlive its use through f.
    EXPECT_EQ(f.text().data(), text.data());
    // Text no chosen fold changes is not copied either.
    const std::string plain = "plain ascii, 漢字";
    // The same object is assigned again, so the result must follow the new text and options, not
    // the earlier ones.
    f.assign(plain, WIDTH_KANA);
    EXPECT_EQ(f.text().data(), plain.data());
}

}  // namespace
}  // namespace lumerith
