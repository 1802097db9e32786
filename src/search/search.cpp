#include "search/search.h"

#include "formats/formats.h"

namespace lumerith {

FileResults search_file_keywords(const std::string& path, std::span<const std::string> keywords) {
    const UnitReader reader = reader_for(path);
    if (!reader) return std::vector<SearchResult>(keywords.size());
    return search_units(reader, path, keywords);
}

FileResults search_file_combined(const std::string& path, std::span<const std::string> keywords, CombineRule rule,
                                 const std::atomic<bool>* cancel, TextCache* cache) {
    const Format* format = format_for(path);
    if (!format) {
        FileResults none;
        none.combined = SearchResult{};
        return none;
    }
    if (!cache) return search_units_combined(format->reader, path, keywords, rule, cancel);
    // As search_units_combined, with the cache between the reader and the matcher.
    KeywordMatcher matcher(keywords, rule, cancel);
    FileResults out;
    try {
        cache->read(path, *format, matcher);
    } catch (...) {
        if (!matcher.abandoned()) throw;
    }
    out.abandoned = matcher.abandoned();
    if (out.abandoned) return out;
    out.failure = matcher.failure();
    out.combined = matcher.take_combined();
    return out;
}

std::vector<SearchResult> search_in_file_multi(const std::string& path, std::span<const std::string> keywords) {
    return search_file_keywords(path, keywords).per_keyword;
}

SearchResult search_in_file(const std::string& path, const std::string& keyword) {
    return std::move(search_in_file_multi(path, std::span<const std::string>(&keyword, 1)).front());
}

}  // namespace lumerith
