/*
 * Picks the reader for a path and runs it under the matcher. The plain searches narrow step by
 * step: the single-keyword form calls the multi-keyword one, which keeps just the per-keyword
 * results of the full form.
 */
#include "search/search.h"

#include "formats/formats.h"

namespace lumerith {

FileResults search_file_keywords(const std::string& path, std::span<const std::string> keywords) {
    const UnitReader reader = reader_for(path);
    // Still one empty result per keyword, so callers that index by keyword, or take the front one,
    // find an entry.
    if (!reader) return std::vector<SearchResult>(keywords.size());
    return search_units(reader, path, keywords);
}

FileResults search_file_combined(const std::string& path, std::span<const std::string> keywords, CombineRule rule,
                                 const std::atomic<bool>* cancel, TextCache* cache, std::size_t records_in_memory) {
    const Format* format = format_for(path);
    if (!format) {
        FileResults none;
        none.combined = FileRecords{};
        return none;
    }
    const RecordKeeping keeping{records_in_memory, labels_distinct(format->kind)};
    // Without a cache the format's own reader feeds the matcher; with one, the lambda takes the
    // reader's place.
    if (!cache) return search_units_combined(format->reader, path, keywords, rule, cancel, keeping);
    return search_read_units_combined([&](UnitSink& sink) { cache->read(path, *format, sink); }, keywords, rule,
                                      cancel, keeping);
}

std::vector<SearchResult> search_in_file_multi(const std::string& path, std::span<const std::string> keywords) {
    return search_file_keywords(path, keywords).per_keyword;
}

SearchResult search_in_file(const std::string& path, const std::string& keyword) {
    return std::move(search_in_file_multi(path, std::span<const std::string>(&keyword, 1)).front());
}

}  // namespace lumerith
