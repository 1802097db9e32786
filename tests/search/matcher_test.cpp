// The matcher's merge of one file's records of several keywords, as the units
// arrive: where each label goes, whose preview it shows, what AND and OR keep.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "search/matcher.h"
#include "support/per_keyword.h"

namespace lumerith {
namespace {

struct Unit {
    std::string label;
    std::string text;
    std::vector<std::string> extra{};
};

struct MergeCase {
    const char* what;
    std::vector<Unit> units;
    std::vector<std::string> keywords;
    CombineRule rule;
    SearchResult expected;
};

// Feeds each case's units to one combined matcher.
void expect_merged(std::span<const MergeCase> cases) {
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.what);
        KeywordMatcher matcher(c.keywords, c.rule);
        testing::PerKeywordSink each(c.keywords);
        for (const Unit& u : c.units) {
            const TextUnit unit{u.label, u.text, u.extra};
            EXPECT_TRUE(matcher.on_unit(unit));
            each.on_unit(unit);
        }
        FileOutcome found = matcher.take_outcome();
        const SearchResult got = testing::result_of(found);
        EXPECT_EQ(got, c.expected);
        // The same as each keyword searched alone and merged keyword after keyword.
        EXPECT_EQ(got, testing::merge_results(each.take_results(), c.rule));
    }
}

// Per keyword: a gives 行3 (2), 行5 (1); b gives 行1 (1), 行5 (4).
const std::vector<Unit> THREE_LINES{{"行1", "b"}, {"行3", "a a"}, {"行5", "a b b b b"}};

TEST(MatcherMerge, MergesEqualLabelsInFirstSeenOrder) {
    const MergeCase cases[] = {
        {"labels in the order of their first keyword",
         THREE_LINES,
         {"a", "b"},
         {true, true},
         {{{"行3", 2, "a a"}, {"行5", 5, "a b b b b"}, {"行1", 1, "b"}}, 8}},
        {"the second keyword first",
         THREE_LINES,
         {"b", "a"},
         {true, true},
         {{{"行1", 1, "b"}, {"行5", 5, "a b b b b"}, {"行3", 2, "a a"}}, 8}},
    };
    expect_merged(cases);
}

TEST(MatcherMerge, AndOrAndTheFirstPreviewEvenWhenEmpty) {
    const MergeCase cases[] = {
        {"AND: a keyword missing leaves nothing", THREE_LINES, {"a", "z"}, {true, true}, {}},
        {"OR: what there is", THREE_LINES, {"z", "b"}, {true, false}, {{{"行1", 1, "b"}, {"行5", 4, "a b b b b"}}, 5}},
        {"the first keyword's preview, even when empty (it counts only in an annotation)",
         {{"1", "b b", {"a"}}},
         {"a", "b"},
         {true, false},
         {{{"1", 3, ""}}, 3}},
        {"one keyword: equal labels kept apart",
         {{"スライド2", "a"}, {"スライド2", "a x"}},
         {"a"},
         {false, true},
         {{{"スライド2", 1, "a"}, {"スライド2", 1, "a x"}}, 2}},
        {"one keyword named twice: merged like several",
         {{"スライド2", "a"}, {"スライド2", "a x"}},
         {"a"},
         {true, true},
         {{{"スライド2", 2, "a"}}, 2}},
    };
    expect_merged(cases);
}

}  // namespace
}  // namespace lumerith
