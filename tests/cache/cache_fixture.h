// What the cache tests share: a search as the front ends run it, its rows and
// failures as the bytes a user would see, and a folder of fixtures of every
// reader, including files that fail part-way and files that fail whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cache/text_cache.h"
#include "search/worker.h"
#include "support/temp_dir.h"

namespace lumerith::testing {

struct Searched {
    std::string bytes;  // each row as its CSV record, each failure as its error line, in order
    std::uint64_t hits = 0;
    std::uint64_t misses = 0;
    std::vector<std::string> troubles;  // what the cache met, in the words of the front ends
};

// One search of `folders` through a session, with `cache` (none: no cache).
Searched search_with(const std::vector<std::string>& folders, const std::string& keywords, SearchMode mode,
                     const std::shared_ptr<TextCache>& cache, unsigned jobs = 2, const MatchOptions& match = {});

// Writes a folder of fixtures of the four cached readers: plain documents,
// a PDF with notes, one with a page that cannot be read (partial rows), an
// encrypted one, a damaged workbook, a presentation with notes, a file that
// is no archive. Returns the folder.
std::string write_reader_fixtures(const TempDir& dir, const std::string& name);

// Keywords that hit in nearly every unit of the fixtures, tests/data and samples/.
inline const char* const BROAD_KEYWORDS = "の 見 key KEY e 1 。 a";

// A search's CSV without its first record, which holds the time of the search.
inline std::string csv_rows(const std::string& csv) {
    const std::size_t end = csv.find('\n');
    return end == std::string::npos ? csv : csv.substr(end + 1);
}

}  // namespace lumerith::testing
