// Line ends of plain text: a carriage return followed by a line feed, a lone
// carriage return, or a lone line feed, and nothing else. Both scans test
// sixteen bytes at a time, since most of a text file is lines without a hit.
#pragma once

#include <cstddef>
#include <string_view>

namespace lumerith {

// The number of line ends in `text`. A carriage return as the last byte counts
// as a line end of its own.
std::size_t count_line_ends(std::string_view text) noexcept;

// The position of the first carriage return or line feed in `text`, or npos.
std::size_t find_line_end(std::string_view text) noexcept;

// Just past the last carriage return or line feed in `text`: where its last
// line starts; 0 when it holds none.
std::size_t last_line_start(std::string_view text) noexcept;

}  // namespace lumerith
