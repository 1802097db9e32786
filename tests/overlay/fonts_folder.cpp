/*
 * Links real font files into the temporary folder, and finds such files by resolving a family
 * while WINDIR is briefly unset.
 */
#include "fonts_folder.h"

#include <filesystem>

#include "overlay/font_resolution.h"

namespace lumerith::testing {

std::string FontsFolder::link(const std::string& name, const std::string& target) const {
    const std::string path = folder() + "/" + name;
    // Throws if the name is taken or the "Fonts" sub-folder was not made.
    std::filesystem::create_symlink(target, path);
    return path;
}

std::optional<std::string> installed_font(const std::string& family) {
    const char* windir = std::getenv("WINDIR");
    // A copy, since getenv's pointer may not survive unsetenv; nullopt means there is nothing to
    // restore.
    const std::optional<std::string> saved = windir ? std::optional<std::string>(windir) : std::nullopt;
    ::unsetenv("WINDIR");
    std::optional<std::string> path = resolve_font_path(family, system_fonts());
    if (saved) ::setenv("WINDIR", saved->c_str(), 1);
    return path;
}

}  // namespace lumerith::testing
