// Windows keeps every installed font file in its fonts folder.
#include <filesystem>

#include "platform/fonts.h"
#include "platform/paths.h"

namespace lumerith {

SystemFonts system_fonts() {
    SystemFonts fonts;
    fonts.folder = windows_fonts_folder().value_or(std::string());
    return fonts;
}

// The fonts folder alone decides which file a family gets.
std::optional<std::string> match_font_file(const std::string&, const std::string&) { return std::nullopt; }

std::optional<std::string> find_font_file(const std::string& file_name) {
    const std::optional<std::string> folder = windows_fonts_folder();
    if (!folder) return std::nullopt;
    const std::string path = join_windows(*folder, file_name);
    std::error_code ec;
    // The file system compares names without regard to case.
    if (std::filesystem::is_regular_file(fs_path(path), ec)) return path;
    return std::nullopt;
}

}  // namespace lumerith
