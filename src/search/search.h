// Searching one file: the reader its extension names (formats/formats.h), run
// under the matcher.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "cache/text_cache.h"
#include "search/match.h"
#include "search/matcher.h"

namespace lumerith {

// One file, one keyword (never empty, free of white space): its records in
// document order and their total. A failure that the reader swallows leaves
// what came before it; one that the reader lets through reaches the caller.
SearchResult search_in_file(const std::string& path, const std::string& keyword);

// How one file is searched for the keywords of a search.
struct FileSearchOptions {
    CombineRule rule;
    // What the matching overlooks; the cache keeps the original text either way.
    MatchOptions match;
    // Set part-way: the reading stops and the file is abandoned.
    const std::atomic<bool>* cancel = nullptr;
    // The file's units come from it when it holds them, and are kept in it
    // when they are read.
    TextCache* cache = nullptr;
    // Past these bytes of records (0: no limit) the rest wait in a scratch file.
    std::size_t records_in_memory = 0;
    // Pages that are pictures are read by character recognition with the
    // language data in this folder; empty: they are not.
    std::string ocr_data;
    // ReadRequest::on_ocr_page.
    std::function<void(int page, int pages)> on_ocr_page;
    // A plain-text file of at least these bytes is read by two threads, each
    // half of it (0: never), for a search that may use more than one.
    std::uint64_t halves_from = 0;
};

// What a search with threads to spare gives as `halves_from`.
inline constexpr std::uint64_t TWO_THREAD_TEXT_BYTES = std::uint64_t{16} << 20;

// One file, the distinct keywords of a search, read once: the file's records
// combined by the rule as the units arrive, as they will be posted. A failure
// that the reader lets through reaches the caller; nothing is caught here.
FileOutcome search_file(const std::string& path, std::span<const std::string> keywords,
                        const FileSearchOptions& options = {});

}  // namespace lumerith
