// A reader's result in compact forms for expectations: (label, count) pairs,
// "label:count:preview" rows, or labels alone.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "search/match.h"

namespace lumerith::testing {

using Hits = std::vector<std::pair<std::string, long long>>;
using Rows = std::vector<std::string>;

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

// Records as "label:count:preview", for comparisons that show everything.
inline Rows rows(const SearchResult& r) {
    Rows out;
    for (const MatchRecord& m : r.records) out.push_back(m.location + ":" + std::to_string(m.count) + ":" + m.preview);
    return out;
}

inline Rows labels(const SearchResult& r) {
    Rows out;
    for (const MatchRecord& m : r.records) out.push_back(m.location);
    return out;
}

}  // namespace lumerith::testing
