#include <gtest/gtest.h>

#include <random>

#include "search/keyword_scan.h"
#include "search/match.h"
#include "text/text.h"

namespace lumerith {
namespace {

// Appends whole units, so a multi-byte character can be repeated, which the fill constructor of
// std::string cannot do.
std::string repeat(std::string_view unit, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += unit;
    return s;
}

TEST(Counting, NonOverlappingFromTheLeft) {
    EXPECT_EQ(count_occurrences("aaaa", "aa"), 2);
    // The match at 1 would overlap the one at 0, so only one counts.
    EXPECT_EQ(count_occurrences("aaa", "aa"), 1);
    EXPECT_EQ(count_occurrences("見積見積り見積", "見積"), 3);
    EXPECT_EQ(count_occurrences("Invoice invoice", "invoice"), 1);  // case-sensitive
    EXPECT_EQ(count_occurrences("", "a"), 0);
}

TEST(Preview, WindowOfTwentyFiveCharactersEachSide) {
    // 100 characters, a 3-character keyword at position 40: characters 15 to 67.
    std::string text;
    for (int i = 0; i < 100; ++i) text += static_cast<char>('a' + i % 26);
    text.replace(40, 3, "KEY");
    // The window runs from 40 - 25 = 15 to 43 + 25 = 68, which is 53 characters.
    EXPECT_EQ(make_preview(text, "KEY"), text.substr(15, 53));
    // Near the start and the end the window stops at the text's edges.
    EXPECT_EQ(make_preview(text.substr(30), "KEY"), text.substr(30, 38));
    // Only 10 characters follow the keyword here, so the length is 25 + 3 + 10 = 38.
    EXPECT_EQ(make_preview(text.substr(0, 53), "KEY"), text.substr(15, 38));
}

TEST(Preview, CountsCharactersNotBytes) {
    // These characters take three bytes each in UTF-8, so a window measured in bytes would come
    // out much shorter.
    const std::string text = repeat("漢", 30) + "見積" + repeat("字", 30);
    EXPECT_EQ(make_preview(text, "見積"), repeat("漢", 25) + "見積" + repeat("字", 25));
}

TEST(Preview, OnlyTheFirstOccurrencePlacesTheWindow) {
    const std::string near = "KEY" + repeat("-", 5) + "KEY" + repeat(".", 40);
    // The 25 characters after the first KEY are 5 dashes, the second KEY and 17 dots.
    EXPECT_EQ(make_preview(near, "KEY"), "KEY-----KEY" + repeat(".", 17));
    const std::string far = "KEY" + repeat("-", 60) + "KEY";
    EXPECT_EQ(make_preview(far, "KEY"), "KEY" + repeat("-", 25));
}

TEST(Preview, CollapsesWhiteSpaceRunsWithoutTrimming) {
    // The newline after KEY survives as one space, because runs are collapsed but the ends are not
    // trimmed.
    EXPECT_EQ(make_preview("a\t\r\n\u3000b KEY\n", "KEY"), "a b KEY ");
    EXPECT_EQ(make_preview("  x KEY", "KEY"), " x KEY");
    EXPECT_EQ(make_preview("", "KEY"), "");
    EXPECT_EQ(make_preview("no hit here", "KEY"), "");
}

// The window's start, one code point step at a time: what the fast walk back must equal.
std::size_t start_by_steps(std::string_view text, std::size_t hit, std::size_t radius) {
    std::size_t start = hit;
    for (std::size_t n = 0; n < radius && start > 0; ++n) {
        do --start;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80);
    }
    return start;
}

TEST(Preview, TheWindowStartsWhereTheCodePointWalkEndsOnAnyBytes) {
    // Text of one to four bytes a character, lone continuation and invalid
    // bytes among them, and hits at every place, near the start and far from it.
    const std::vector<std::string> pieces{"a", " ", "見", "\u00e9", "\U0001F600", "\x80", "\xbf", "\xe3", "\xff"};
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const std::size_t n = rng() % 60;
        for (std::size_t i = 0; i < n; ++i) text += pieces[rng() % pieces.size()];
        const std::size_t hit = text.empty() ? 0 : rng() % text.size();
        for (const std::size_t radius : {std::size_t{1}, std::size_t{3}, std::size_t{9}, PREVIEW_RADIUS}) {
            const std::size_t start = start_by_steps(text, hit, radius);
            const std::string want = collapse_ws(std::string_view(text).substr(
                start, hit - start + byte_offset_of(std::string_view(text).substr(hit), radius)));
            ASSERT_EQ(make_preview_at(text, hit, 0, radius), want) << ::testing::PrintToString(text) << " " << hit;
        }
    }
}

TEST(KeywordScanner, OnePassCountsWhatASearchPerKeywordCounts) {
    // Random texts of every length around the block size, keywords short and
    // long, repeated, and made of one repeated letter.
    std::mt19937 rng(99);
    // "ab" duplicates "a" followed by "b", and the two kanji bring in multi-byte sequences. The
    // fixed seed makes a failure repeatable.
    const char* letters[] = {"a", "b", "見", "積", "\n", "x", "ab"};
    auto random_text = [&](std::size_t pieces) {
        std::string s;
        for (std::size_t i = 0; i < pieces; ++i) s += letters[rng() % 7];
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::string> keys;
        const std::size_t n = 1 + rng() % 4;
        for (std::size_t k = 0; k < n; ++k) {
            // About one keyword in eight may have up to 40 pieces; the rest have at most 3, so
            // that they often occur.
            std::string key = random_text(1 + rng() % (rng() % 8 == 0 ? 40 : 3));
            keys.push_back(key);
        }
        // A repeated keyword must get a full tally of its own.
        if (rng() % 5 == 0) keys.push_back(keys.front());
        const KeywordScanner scanner(keys);
        const std::string text = random_text(rng() % 120);
        std::vector<KeywordTally> tallies(keys.size());
        scanner.tally(text, 0, 0, tallies);
        // npos is the largest size_t, so the minimum ignores keywords that do not occur and stays
        // npos when none does.
        std::size_t first_any = std::string::npos;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            ASSERT_EQ(tallies[k].count, count_occurrences(text, keys[k])) << text << " / " << keys[k];
            const std::size_t first = text.find(keys[k]);
            first_any = std::min(first_any, first);
            if (first != std::string::npos) {
                ASSERT_EQ(tallies[k].first, first) << text << " / " << keys[k];
            }
        }
        ASSERT_EQ(scanner.find_first(text), first_any) << text;
    }
}

TEST(KeywordScanner, CountsAcrossPiecesFromAbsolutePositions) {
    // Counting carries on from the tallies: an occurrence ending at or before
    // `ends_after` was counted with the piece before.
    const std::vector<std::string> keys{"aa"};
    const KeywordScanner scanner(keys);
    std::vector<KeywordTally> t(1);
    scanner.tally("aaa", 0, 0, t);  // counts [0,2)
    EXPECT_EQ(t[0].count, 1);
    // The pieces share positions 1 and 2, which is how a match crossing the end of the first piece
    // at 3 is still seen. The result must equal the count for the whole text "aaaaa".
    scanner.tally("aaaa", 1, 3, t);  // at 1..5: [1,3) ends too early, [2,4) counts, [3,5) overlaps it
    EXPECT_EQ(t[0].count, 2);
    EXPECT_EQ(t[0].first, 0u);
    EXPECT_EQ(count_occurrences("aaaaa", "aa"), 2);
}

}  // namespace
}  // namespace lumerith
