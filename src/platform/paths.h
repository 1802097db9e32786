// File names and path joining.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lumerith {

// Whether `c` separates the components of a path: "/" everywhere, "\" too
// on Windows.
bool is_separator(char c) noexcept;

// The last component of a path ("/" separates everywhere, "\" too on Windows).
std::string_view base_name(std::string_view path) noexcept;

// The part of the base name from its last dot on, lower-cased (ASCII and
// beyond), dot included. Leading dots do not count: ".csv" has no extension.
std::string file_extension(std::string_view path);

// UTF-8 text to a file-system path and back, on every platform (on Windows
// the path holds UTF-16, so Japanese names survive either way).
std::filesystem::path fs_path(std::string_view utf8);
std::string utf8_path(const std::filesystem::path& path);

// Whether something (a file, a folder, anything) exists at the UTF-8 path.
// Never throws for the file system: false when it cannot tell (an empty
// path, no access to a folder on the way).
bool file_exists(std::string_view path);
// The same for a regular file only (a folder does not count).
bool regular_file_exists(std::string_view path);

// Joins by the Windows rules: a backslash goes between the parts unless the left
// part is empty, already ends in "\" or "/", or is a bare drive such as "C:".
std::string join_windows(std::string_view left, std::string_view right);

// The joiner a folder walk uses on this system: the Windows rules on Windows;
// elsewhere "/" between the parts unless the left part already ends in "/".
std::string join_native(std::string_view left, std::string_view right);

}  // namespace lumerith
