/*
 * Treats paths as UTF-8 text and crosses into std::filesystem through fs_path and utf8_path, which
 * go by way of char8_t so that no narrow code page interprets the bytes. Splitting and joining
 * work on the text alone, without asking the disk. The existence checks pass an error_code, so a
 * file system failure comes back as false.
 */
#include "platform/paths.h"

#include "text/text.h"

namespace lumerith {

bool is_separator(char c) noexcept {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

std::filesystem::path fs_path(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_path(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

bool file_exists(std::string_view path) {
    std::error_code ec;
    return std::filesystem::exists(fs_path(path), ec);
}

bool regular_file_exists(std::string_view path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(fs_path(path), ec);
}

std::string_view base_name(std::string_view path) noexcept {
    std::size_t i = path.size();
    while (i > 0 && !is_separator(path[i - 1])) --i;
    return path.substr(i);
}

std::string file_extension(std::string_view path) {
    std::string_view name = base_name(path);
    std::size_t first = 0;
    while (first < name.size() && name[first] == '.') ++first;
    const std::size_t dot = name.rfind('.');
    // "..a.CSV" has first 2 and dot 3 and gives ".csv"; ".csv" has first 1 and dot 0 and gives
    // nothing.
    if (dot == std::string_view::npos || dot < first) return {};
    return to_lower(name.substr(dot));
}

std::string join_windows(std::string_view left, std::string_view right) {
    std::string out(left);
    // "C:" and "a.txt" must give "C:a.txt", relative to that drive's current folder; a backslash
    // would make it the root.
    const bool bare_drive = left.size() == 2 && left[1] == ':' &&
                            ((left[0] >= 'A' && left[0] <= 'Z') || (left[0] >= 'a' && left[0] <= 'z'));
    if (!left.empty() && left.back() != '\\' && left.back() != '/' && !bare_drive) out += '\\';
    out += right;
    return out;
}

std::string join_native(std::string_view left, std::string_view right) {
#ifdef _WIN32
    return join_windows(left, right);
#else
    std::string out(left);
    if (!left.empty() && left.back() != '/') out += '/';
    out += right;
    return out;
#endif
}

}  // namespace lumerith
