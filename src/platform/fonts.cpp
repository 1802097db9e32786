/*
 * WINDIR is looked at first on every system, so setting it on Linux too makes the font look-up use
 * a folder.
 */
#include "platform/fonts.h"

#include "platform/env.h"
#include "platform/paths.h"

namespace lumerith {

std::optional<std::string> windows_fonts_folder() {
    if (const std::optional<std::string> windir = get_env("WINDIR")) return join_native(*windir, "Fonts");
#ifdef _WIN32
    return join_windows("C:\\Windows", "Fonts");
#else
    return std::nullopt;
#endif
}

}  // namespace lumerith
