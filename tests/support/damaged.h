// Runs a reader over a file that is not what its extension promises or that is
// damaged, with the error stream captured, for the tables of such cases that
// every format's tests keep.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "search/match.h"
#include "support/office_builder.h"
#include "support/temp_dir.h"

namespace lumerith::testing {

using SingleSearch = SearchResult (*)(const std::string& path, const std::string& keyword);

// What a reader gave for one file and what it printed on the error stream.
struct Reported {
    std::string path;
    SearchResult result;
    std::string err;
};

// Runs `search` with the error stream captured.
inline Reported search_capturing(SingleSearch search, const std::string& path, const std::string& keyword) {
    ::testing::internal::CaptureStderr();
    SearchResult r = search(path, keyword);
    return {path, std::move(r), ::testing::internal::GetCapturedStderr()};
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

// The failure was reported on the error stream, naming the file.
inline void expect_reported(const Reported& r) {
    EXPECT_NE(r.err.find("Error in"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(r.path), std::string::npos) << r.err;
}

}  // namespace lumerith::testing
