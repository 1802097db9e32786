#include "search/search.h"

#include <optional>
#include <system_error>
#include <thread>

#include "formats/formats.h"
#include "formats/readers.h"

namespace lumerith {

namespace {

// The two halves of a large plain-text file, each by a thread of its own,
// their records joined as one reading gives them; nothing when the file
// cannot be read so (too small, not UTF-8, a failure on the way: the one
// reading then says what it meets). The thread of the second half first
// counts the lines of the first, which is fast beside searching them.
std::optional<FileOutcome> search_text_halves(const std::string& path, std::span<const std::string> keywords,
                                              const FileSearchOptions& options, const RecordKeeping& keeping) {
    const std::optional<TextHalves> halves = text_halves(path, options.halves_from);
    if (!halves) return std::nullopt;
    KeywordMatcher first(keywords, options.rule, options.cancel, keeping, options.match);
    KeywordMatcher second(keywords, options.rule, options.cancel, keeping, options.match);
    if (!first.joins_parts()) return std::nullopt;
    TextPartRead second_read = TextPartRead::failed;
    std::thread helper;
    try {
        helper = std::thread([&]() noexcept {
            try {
                if (const std::optional<long long> lines = count_text_lines(path, halves->split))
                    second_read = read_text_part(path, second, {.lines = &second, .cancel = options.cancel},
                                                 {halves->split, halves->size, *lines + 1});
            } catch (...) {
                second_read = TextPartRead::failed;
            }
        });
    } catch (const std::system_error&) {
        return std::nullopt;  // no thread to be had
    }
    TextPartRead first_read = TextPartRead::failed;
    try {
        first_read = read_text_part(path, first, {.lines = &first, .cancel = options.cancel}, {0, halves->split, 1});
    } catch (...) {
        helper.join();
        throw;
    }
    helper.join();
    if (first_read != TextPartRead::read || second_read != TextPartRead::read) return std::nullopt;
    first.join_later(std::move(second));
    return first.take_outcome();
}

}  // namespace

FileOutcome search_file(const std::string& path, std::span<const std::string> keywords,
                        const FileSearchOptions& options) {
    const Format* format = format_for(path);
    if (!format) return {};
    const RecordKeeping keeping{options.records_in_memory, labels_distinct(format->kind)};
    if (options.halves_from != 0 && format->kind == FileKind::text && format->cache_version == 0) {
        if (std::optional<FileOutcome> halves = search_text_halves(path, keywords, options, keeping))
            return std::move(*halves);
    }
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
