// Text from outside (file names, paths, messages of libraries) shown on a line
// of a terminal or the error stream: control characters are written as
// escapes, so that they can neither split the line, nor reorder it, nor drive
// the terminal.
#pragma once

#include <string>
#include <string_view>

namespace lumerith {

// C0 controls, DEL and C1 controls become "\n", "\r", "\t" or "\xHH" (C1 as
// "\u0085"); so do the bidirectional controls (U+061C, U+200E, U+200F,
// U+202A-U+202E, U+2066-U+2069) and the line and paragraph separators
// (U+2028, U+2029), as "\u202E". A backslash stays as it is (Windows paths
// are full of them). Invalid UTF-8 bytes become "\xHH" too. Everything else is kept.
std::string escape_controls(std::string_view text);

// The first line of a message that runs over several ("...failed: ...\n\tIs
// the server running...?"): up to its first line break, trailing spaces and
// tabs cut, any other control character as a space. Empty for an empty line.
std::string first_line(std::string_view message);

// Whether a spreadsheet program would run this CSV field as a formula: it
// begins with "=", "+", "-", "@", a tab or a carriage return. Such text fields
// (file names, previews, keywords, paths) are written with a leading
// apostrophe inside their quotes, which the programs show as text.
bool looks_like_formula(std::string_view field) noexcept;

}  // namespace lumerith
