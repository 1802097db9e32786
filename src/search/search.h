// Searching one file: the reader its extension names (formats/formats.h), run
// under the matcher.
#pragma once

#include <atomic>
#include <span>
#include <string>
#include <vector>

#include "cache/text_cache.h"
#include "search/match.h"
#include "search/matcher.h"

namespace lumerith {

// One file, one keyword (never empty, free of white space). Catches nothing
// itself: what a reader lets through reaches the caller.
SearchResult search_in_file(const std::string& path, const std::string& keyword);
// One file, several keywords, read once: one result per keyword, in order,
// and whether a failure cut the reading short.
FileResults search_file_keywords(const std::string& path, std::span<const std::string> keywords);
// The same, combined by the worker's rule as the units arrive; stops reading
// (and marks the file abandoned) when `cancel` is set part-way. With a text
// cache, the file's units come from it when it holds them, and are kept in
// it when they are read. Past `records_in_memory` bytes of records (0: no
// limit) the rest wait in a scratch file.
FileResults search_file_combined(const std::string& path, std::span<const std::string> keywords, CombineRule rule,
                                 const std::atomic<bool>* cancel, TextCache* cache = nullptr,
                                 std::size_t records_in_memory = 0);
// The same, results only.
std::vector<SearchResult> search_in_file_multi(const std::string& path, std::span<const std::string> keywords);

}  // namespace lumerith
