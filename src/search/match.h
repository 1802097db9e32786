// The hit record that every format reader returns, and the preview cut around
// the first occurrence of a keyword.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumerith {

// One place inside one file that holds at least one occurrence of one keyword.
struct MatchRecord {
    std::string location;  // never empty; its form depends on the reader
    long long count = 0;   // at least 1
    std::string preview;   // may be empty

    bool operator==(const MatchRecord&) const = default;
};

// A reader's result: records in document order, and their counts' sum.
struct SearchResult {
    std::vector<MatchRecord> records;
    long long total = 0;

    bool operator==(const SearchResult&) const = default;
};

inline constexpr std::size_t PREVIEW_RADIUS = 25;

// Non-overlapping occurrences, scanning from the left; exact and case-sensitive.
// A byte match in valid UTF-8 is a character match.
long long count_occurrences(std::string_view text, std::string_view keyword) noexcept;

// At most `radius` characters on each side of the first occurrence, every
// white-space run collapsed to one space, nothing trimmed. Empty when the text
// is empty or lacks the keyword.
std::string make_preview(std::string_view text, std::string_view keyword, std::size_t radius = PREVIEW_RADIUS);
// The same window around an occurrence already found: `hit` is its byte
// position in `text` and `length` its length in bytes.
std::string make_preview_at(std::string_view text, std::size_t hit, std::size_t length,
                            std::size_t radius = PREVIEW_RADIUS);
// The same, appended to `out`.
void append_preview_at(std::string& out, std::string_view text, std::size_t hit, std::size_t length,
                       std::size_t radius = PREVIEW_RADIUS);

}  // namespace lumerith
