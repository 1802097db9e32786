// The matcher's merge of one file's records of several keywords, for results
// that come keyword by keyword (a caller's own search of a file).
#include <gtest/gtest.h>

#include <vector>

#include "search/matcher.h"

namespace lumerith {
namespace {

TEST(MatcherMerge, MergesEqualLabelsInFirstSeenOrder) {
    // First keyword: 行3 (2) and 行5 (1); second: 行5 (4) and 行1 (1).
    std::vector<SearchResult> per_keyword{
        {{{"行3", 2, "p3"}, {"行5", 1, "p5a"}}, 3},
        {{{"行5", 4, "p5b"}, {"行1", 1, "p1"}}, 5},
    };
    const SearchResult merged = combine_results(per_keyword, {true, true});
    EXPECT_EQ(merged.records, (std::vector<MatchRecord>{{"行3", 2, "p3"}, {"行5", 5, "p5a"}, {"行1", 1, "p1"}}));
    EXPECT_EQ(merged.total, 8);
}

TEST(MatcherMerge, AndOrAndTheFirstPreviewEvenWhenEmpty) {
    const SearchResult only_a{{{"1", 1, ""}}, 1};
    const SearchResult b_on_same_page{{{"1", 2, "text"}}, 2};
    EXPECT_EQ(combine_results({only_a, {}}, {true, true}), SearchResult{});
    EXPECT_EQ(combine_results({only_a, {}}, {true, false}), only_a);
    EXPECT_EQ(combine_results({only_a, b_on_same_page}, {true, false}).records,
              (std::vector<MatchRecord>{{"1", 3, ""}}));
    // One keyword: records unchanged, equal labels kept apart.
    const SearchResult two_shapes{{{"スライド2", 1, "a"}, {"スライド2", 1, "b"}}, 2};
    EXPECT_EQ(combine_results({two_shapes}, {false, true}), two_shapes);
    EXPECT_EQ(combine_results({two_shapes}, {true, true}).records, (std::vector<MatchRecord>{{"スライド2", 2, "a"}}));
}

}  // namespace
}  // namespace lumerith
