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

// The deleters let unique_ptr free fontconfig's objects on each early return and when an exception
// passes through.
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
    // The list of names is variadic and ends at a null pointer; the cast makes sure a pointer is
    // passed, not an integer.
    const std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
        FcObjectSetBuild(FC_FILE, FC_FAMILY, static_cast<char*>(nullptr)));
    if (!pattern || !objects) return out;
    // An empty pattern matches every font, and the null configuration stands for the current one.
    const std::unique_ptr<FcFontSet, FontSetDeleter> set(FcFontList(nullptr, pattern.get(), objects.get()));
    if (!set) return out;
    // Maps a path to its place in `out`, because a collection file is listed once per face. For
    // faces from A, B, A, the third try_emplace finds A at 0 and adds nothing, so A's names gather
    // in one entry and the order stays A, B.
    std::unordered_map<std::string, std::size_t> index;
    for (int i = 0; i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
        const std::string path(reinterpret_cast<const char*>(file));
        auto [it, added] = index.try_emplace(path, out.size());
        if (added) out.push_back({path, {}});
        // Taken only after the push_back above, which may move the elements and would leave an
        // earlier reference dangling.
        std::vector<std::string>& families = out[it->second].families;
        FcChar8* family = nullptr;
        // A face can carry several family names, one per index; the first index without a value
        // ends the loop.
        for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, k, &family) == FcResultMatch; ++k) {
            std::string name(reinterpret_cast<const char*>(family));
            if (std::find(families.begin(), families.end(), name) == families.end())
                families.push_back(std::move(name));
        }
    }
    return out;
}

struct CharSetDeleter {
    void operator()(FcCharSet* s) const { FcCharSetDestroy(s); }
};
struct LangSetDeleter {
    void operator()(FcLangSet* s) const { FcLangSetDestroy(s); }
};

// Kana and the CJK ideographs: text the program's users write in Japanese.
bool is_japanese(char32_t cp) {
    // For example, U+3042 (hiragana) lies in the first range and gives true, while the ideographic
    // comma U+3001 lies just below it and gives false.
    return (cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x31F0 && cp <= 0x31FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
           (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF66 && cp <= 0xFF9F) ||
           (cp >= 0x20000 && cp <= 0x3FFFF);
}

std::optional<std::string> fontconfig_match(const std::string& family, const std::string& text) {
    if (!FcInit()) return std::nullopt;
    const std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    const std::unique_ptr<FcCharSet, CharSetDeleter> chars(FcCharSetCreate());
    if (!pattern || !chars) return std::nullopt;
    if (!family.empty()) FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Coverage of the text outranks the family in fontconfig's scoring, so a
    // family it does not know still gets a face that can draw the text.
    bool japanese = false;
    // The loop has no step of its own: next_code_point has to move `pos` forward, or it would
    // never end.
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t cp = next_code_point(text, pos);
        // Spaces and control characters need no ink, so they must not count against a face that
        // lacks them.
        if (is_space(cp) || cp < 0x20) continue;
        FcCharSetAddChar(chars.get(), static_cast<FcChar32>(cp));
        japanese = japanese || is_japanese(cp);
    }
    // A text of spaces alone leaves the set empty; then no coverage is asked for and the family
    // steers the match.
    if (FcCharSetCount(chars.get()) > 0) FcPatternAddCharSet(pattern.get(), FC_CHARSET, chars.get());
    // Ideographs alone are shared with Chinese and Korean: ask for the
    // Japanese forms.
    if (japanese) {
        const std::unique_ptr<FcLangSet, LangSetDeleter> langs(FcLangSetCreate());
        if (langs && FcLangSetAdd(langs.get(), reinterpret_cast<const FcChar8*>("ja"))) {
            // The pattern keeps its own copy, so `langs` may be freed at the end of this block.
            FcPatternAddLangSet(pattern.get(), FC_LANG, langs.get());
        }
    }
    // The watermark is drawn from glyph outlines, which bitmap faces do not have.
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    // The order matters: the configuration's rules apply first, then the defaults fill what is
    // still unset, and FcFontMatch expects both to be done.
    if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) return std::nullopt;
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const std::unique_ptr<FcPattern, PatternDeleter> match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match) return std::nullopt;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || !file) return std::nullopt;
    // The string belongs to `match`, so it is copied before that is freed on return.
    std::string path(reinterpret_cast<const char*>(file));
    std::error_code ec;
    // A configuration may still list a file that has since been removed; the error code form
    // reports that without throwing.
    if (!std::filesystem::is_regular_file(fs_path(path), ec)) return std::nullopt;
    return path;
}

}  // namespace

std::optional<std::string> match_font_file(const std::string& family, const std::string& text) {
    try {
        // An exception, such as a failed allocation, ends up the same as no match, which keeps the
        // promise never to throw.
        return fontconfig_match(family, text);
    } catch (...) {
        return std::nullopt;
    }
}

SystemFonts system_fonts() {
    SystemFonts fonts;
    // With a folder set, fontconfig is not asked and `installed` stays empty; callers tell the two
    // cases apart by whether `folder` is empty.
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
        // The folder decides alone: a file missing there gives nothing, with no search elsewhere.
        if (regular_file_exists(path)) return path;
        return std::nullopt;
    }
    const std::string wanted = to_lower(file_name);
    // When several folders hold a file of this name, the first in fontconfig's order wins.
    for (const InstalledFont& font : fonts.installed) {
        if (to_lower(base_name(font.path)) == wanted) return font.path;
    }
    return std::nullopt;
}

}  // namespace lumerith
