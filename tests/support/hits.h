// A reader's result as (label, count) pairs, for compact expectations.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "search/match.h"

namespace lumerith::testing {

using Hits = std::vector<std::pair<std::string, long long>>;

// Also checks that the total is the sum of the records' counts.
inline Hits hits_of(const SearchResult& r) {
    Hits h;
    long long sum = 0;
    for (const MatchRecord& m : r.records) {
        h.emplace_back(m.location, m.count);
        sum += m.count;
    }
    EXPECT_EQ(r.total, sum);
    return h;
}

}  // namespace lumerith::testing
