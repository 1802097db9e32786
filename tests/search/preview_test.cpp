#include <gtest/gtest.h>

#include "search/match.h"
#include "text/text.h"

namespace lumerith {
namespace {

std::string repeat(std::string_view unit, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += unit;
    return s;
}

TEST(Counting, NonOverlappingFromTheLeft) {
    EXPECT_EQ(count_occurrences("aaaa", "aa"), 2);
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
    EXPECT_EQ(make_preview(text, "KEY"), text.substr(15, 53));
    // Near the start and the end the window stops at the text's edges.
    EXPECT_EQ(make_preview(text.substr(30), "KEY"), text.substr(30, 38));
    EXPECT_EQ(make_preview(text.substr(0, 53), "KEY"), text.substr(15, 38));
}

TEST(Preview, CountsCharactersNotBytes) {
    const std::string text = repeat("漢", 30) + "見積" + repeat("字", 30);
    EXPECT_EQ(make_preview(text, "見積"), repeat("漢", 25) + "見積" + repeat("字", 25));
}

TEST(Preview, OnlyTheFirstOccurrencePlacesTheWindow) {
    const std::string near = "KEY" + repeat("-", 5) + "KEY" + repeat(".", 40);
    EXPECT_EQ(make_preview(near, "KEY"), "KEY-----KEY" + repeat(".", 17));
    const std::string far = "KEY" + repeat("-", 60) + "KEY";
    EXPECT_EQ(make_preview(far, "KEY"), "KEY" + repeat("-", 25));
}

TEST(Preview, CollapsesWhiteSpaceRunsWithoutTrimming) {
    EXPECT_EQ(make_preview("a\t\r\n\u3000b KEY\n", "KEY"), "a b KEY ");
    EXPECT_EQ(make_preview("  x KEY", "KEY"), " x KEY");
    EXPECT_EQ(make_preview("", "KEY"), "");
    EXPECT_EQ(make_preview("no hit here", "KEY"), "");
}

}  // namespace
}  // namespace lumerith
