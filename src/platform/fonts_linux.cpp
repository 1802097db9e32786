// Linux has no fonts folder of its own: fontconfig's list of installed font
// files takes its place, unless WINDIR names one (as tests do).
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <unordered_map>

#include "platform/fonts.h"
#include "platform/paths.h"
#include "text/text.h"

namespace lumerith {

namespace {

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

// Every file fontconfig lists, in its order, with the family names (all
// languages) of all its faces.
std::vector<InstalledFont> fontconfig_fonts() {
    std::vector<InstalledFont> out;
    if (!FcInit()) return out;
    const std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    const std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
        FcObjectSetBuild(FC_FILE, FC_FAMILY, static_cast<char*>(nullptr)));
    if (!pattern || !objects) return out;
    const std::unique_ptr<FcFontSet, FontSetDeleter> set(FcFontList(nullptr, pattern.get(), objects.get()));
    if (!set) return out;
    std::unordered_map<std::string, std::size_t> index;
    for (int i = 0; i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
        const std::string path(reinterpret_cast<const char*>(file));
        auto [it, added] = index.try_emplace(path, out.size());
        if (added) out.push_back({path, {}});
        std::vector<std::string>& families = out[it->second].families;
        FcChar8* family = nullptr;
        for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, k, &family) == FcResultMatch; ++k) {
            std::string name(reinterpret_cast<const char*>(family));
            if (std::find(families.begin(), families.end(), name) == families.end()) families.push_back(std::move(name));
        }
    }
    return out;
}

}  // namespace

SystemFonts system_fonts() {
    SystemFonts fonts;
    if (const std::optional<std::string> folder = windows_fonts_folder()) {
        fonts.folder = *folder;
        return fonts;
    }
    try {
        fonts.installed = fontconfig_fonts();
    } catch (...) {
        fonts.installed.clear();
    }
    return fonts;
}

std::optional<std::string> find_font_file(const std::string& file_name) {
    const SystemFonts fonts = system_fonts();
    if (!fonts.folder.empty()) {
        const std::string path = join_native(fonts.folder, file_name);
        if (regular_file_exists(path)) return path;
        return std::nullopt;
    }
    const std::string wanted = to_lower(file_name);
    for (const InstalledFont& font : fonts.installed) {
        if (to_lower(base_name(font.path)) == wanted) return font.path;
    }
    return std::nullopt;
}

}  // namespace lumerith
