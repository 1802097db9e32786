/*
 * Puts a real font file into the temporary fonts folder under a chosen name, and asks
 * resolve_font_path for the font file that system_fonts() offers for a family.
 */
#include "fonts_folder.h"

#include <filesystem>

#include "overlay/font_resolution.h"
#include "platform/paths.h"

namespace lumerith::testing {

std::string FontsFolder::link(const std::string& name, const std::string& target) const {
    const std::string path = folder() + "/" + name;
#ifdef _WIN32
    std::filesystem::copy_file(fs_path(target), fs_path(path));
#else
    std::filesystem::create_symlink(target, path);
#endif
    return path;
}

std::optional<std::string> installed_font(const std::string& family) {
#ifdef _WIN32
    return resolve_font_path(family, system_fonts());
#else
    // Must outlive the return expression, so that system_fonts() runs while WINDIR is unset.
    const EnvVar no_windir("WINDIR", nullptr);
    return resolve_font_path(family, system_fonts());
#endif
}

}  // namespace lumerith::testing
