#include "search/search.h"

#include "formats/formats.h"

namespace lumerith {

FileOutcome search_file(const std::string& path, std::span<const std::string> keywords,
                        const FileSearchOptions& options) {
    const Format* format = format_for(path);
    if (!format) return {};
    const RecordKeeping keeping{options.records_in_memory, labels_distinct(format->kind)};
    KeywordMatcher matcher(keywords, options.rule, options.cancel, keeping, options.match);
    // The matcher takes the units, and for plain text finds the lines worth handing over.
    const ReadRequest request{
        .lines = &matcher, .ocr_data = options.ocr_data, .cancel = options.cancel, .on_ocr_page = options.on_ocr_page};
    if (options.cache) {
        options.cache->read(path, *format, matcher, request);
    } else {
        format->reader(path, matcher, request);
    }
    return matcher.take_outcome();
}

SearchResult search_in_file(const std::string& path, const std::string& keyword) {
    FileOutcome found = search_file(path, std::span<const std::string>(&keyword, 1));
    return {found.records.take_all(), found.total};
}

}  // namespace lumerith
