// Runs a reader over a file that is not what its extension promises or that is
// damaged, and keeps the line that the failure it handed up gives on the error
// stream, for the tables of such cases that every format's tests keep.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "formats/units.h"
#include "results/failure_line.h"
#include "search/match.h"
#include "search/matcher.h"
#include "support/office_builder.h"
#include "support/temp_dir.h"

namespace lumerith::testing {

using SingleSearch = UnitReader;

// What a reader gave for one file, and the line its failure (unless a quiet
// one) puts on the error stream.
struct Reported {
    std::string path;
    SearchResult result;
    std::string err;
};

// Runs `search` for one keyword and keeps the failure it handed up as its line.
inline Reported search_capturing(SingleSearch search, const std::string& path, const std::string& keyword) {
    KeywordMatcher matcher(std::span<const std::string>(&keyword, 1));
    search(path, matcher, {.lines = &matcher});
    FileOutcome found = matcher.take_outcome();
    Reported r{path, {found.records.take_all(), found.total}, {}};
    if (found.failure && !found.failure->quiet) r.err = failure_line(*found.failure) + "\n";
    return r;
}

// Writes `entries` as the package `name` in `dir` (with no entries, a file of
// plain text that is no archive at all) and searches it.
inline Reported search_package(const TempDir& dir, std::string_view name, const ZipEntries& entries,
                               SingleSearch search, const std::string& keyword) {
    std::string path;
    if (entries.empty()) {
        path = dir.create(name, keyword + " plain text, not a package");
    } else {
        path = (dir.path() / std::string(name)).string();
        write_zip(path, entries);
    }
    return search_capturing(search, path, keyword);
}

// The failure was handed up and its line names the file.
inline void expect_reported(const Reported& r) {
    EXPECT_NE(r.err.find("Error in"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(r.path), std::string::npos) << r.err;
}

}  // namespace lumerith::testing
