// What config.json and history.json share: the exact JSON text we write, the
// reading rules, and a write that never leaves a damaged file behind.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lumerith {

// Two-space indent, one member or element per line, "[]" and "{}" for empty
// containers, non-ASCII as itself, only the quotation mark, the backslash and
// control characters escaped, no line break at the end. Reals always read back
// as reals (50.0, 1e+16); a real that is not finite is written as null, because
// no JSON reader would accept the file otherwise. Throws std::invalid_argument
// for text that is not valid UTF-8.
std::string to_stored_json(const nlohmann::ordered_json& value);
// The shortest text that reads back to `value`, laid out as above.
std::string format_real(double value);

// Parses a stored file's bytes. A leading UTF-8 byte-order mark is accepted
// (editors on Windows like to add one). Throws for invalid UTF-8, invalid JSON
// and nesting deeper than we are willing to write back.
nlohmann::ordered_json parse_stored_json(std::string_view bytes);

// The file's bytes, or nothing when no file exists there; throws when it
// exists but cannot be read.
std::optional<std::string> read_stored_file(const std::string& path);

// Writes `bytes` to a new file beside `path`, then renames it over `path`, so a
// failure at any point leaves the old content in place. A target that we may
// not write to (made read-only) stays untouched and the write throws.
void replace_stored_file(const std::string& path, std::string_view bytes);

}  // namespace lumerith
