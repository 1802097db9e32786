#include "overlay/font_resolution.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

#include "platform/paths.h"
#include "text/text.h"

namespace lumerith {

namespace {

struct FamilyRow {
    const char* key;
    std::array<const char*, 2> files;
};

// Common Japanese families whose files do not carry the family's name.
constexpr std::array<FamilyRow, 8> FAMILY_TABLE = {{
    {"MS ゴシック", {"msgothic.ttc", "MSGOTHIC.TTC"}},
    {"MS Pゴシック", {"msgothic.ttc", "MSGOTHIC.TTC"}},
    {"MS 明朝", {"msmincho.ttc", "MSMINCHO.TTC"}},
    {"MS P明朝", {"msmincho.ttc", "MSMINCHO.TTC"}},
    {"Meiryo", {"meiryo.ttc", "MEIRYO.TTC"}},
    {"メイリオ", {"meiryo.ttc", "MEIRYO.TTC"}},
    {"游ゴシック", {"YuGothR.ttc", "YUGOTHR.TTC"}},
    {"游明朝", {"YuMincho.ttc", "YUMINCHO.TTC"}},
}};

constexpr std::array<const char*, 8> FALLBACK_FILES = {
    "msgothic.ttc", "meiryo.ttc", "YuGothR.ttc", "YuMincho.ttc",
    "MSGOTHIC.TTC", "MEIRYO.TTC", "YUGOTHR.TTC", "YUMINCHO.TTC",
};

constexpr std::array<std::string_view, 3> FONT_EXTENSIONS = {".ttf", ".ttc", ".otf"};

bool is_font_name(std::string_view compare_form) {
    return std::any_of(FONT_EXTENSIONS.begin(), FONT_EXTENSIONS.end(),
                       [&](std::string_view ext) { return compare_form.ends_with(ext); });
}

void append_once(std::vector<std::string>& list, std::string item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
}

std::vector<std::string> table_candidates(std::string_view family) {
    const std::string name = nfkc(family);
    std::vector<std::string> out;
    for (const FamilyRow& row : FAMILY_TABLE) {
        if (name == nfkc(row.key)) {
            for (const char* file : row.files) out.emplace_back(file);
        }
    }
    return out;
}

// The folder's entries whose names hold the search key, in listing order.
std::vector<std::string> search_folder(const std::string& folder, const std::string& key) {
    std::vector<std::string> names;
    std::error_code ec;
    if (key.empty() || !std::filesystem::is_directory(fs_path(folder), ec)) return names;
    try {
        for (std::filesystem::directory_iterator it(fs_path(folder), ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = utf8_path(it->path().filename());
            const std::string form = font_compare_form(name);
            if (is_font_name(form) && form.find(key) != std::string::npos) append_once(names, std::move(name));
        }
    } catch (...) {
        // A listing that fails part-way keeps what it found.
    }
    return names;
}

// The installed files one of whose family names is the family, compared in
// the compare form (full-width letters and spaces do not matter), and that
// family name as the system lists it.
struct FamilyFiles {
    std::vector<std::string> paths;
    std::string listed_name;
};
FamilyFiles installed_family(const std::vector<InstalledFont>& fonts, const std::string& key) {
    FamilyFiles out;
    if (key.empty()) return out;
    for (const InstalledFont& font : fonts) {
        if (!is_font_name(font_compare_form(base_name(font.path)))) continue;
        for (const std::string& family : font.families) {
            if (font_compare_form(family) != key) continue;
            if (out.paths.empty()) out.listed_name = family;
            append_once(out.paths, font.path);
            break;
        }
    }
    return out;
}

std::optional<std::string> installed_by_name(const std::vector<InstalledFont>& fonts, std::string_view file) {
    for (const InstalledFont& font : fonts) {
        if (base_name(font.path) == file && file_exists(font.path)) return font.path;
    }
    return std::nullopt;
}

}  // namespace

std::string font_compare_form(std::string_view name) {
    const std::string lowered = to_lower(nfkc(name));
    std::string out;
    out.reserve(lowered.size());
    for (std::size_t pos = 0; pos < lowered.size();) {
        const std::size_t start = pos;
        const char32_t cp = next_code_point(lowered, pos);
        if (cp != U' ' && cp != U'\u3000') out.append(lowered, start, pos - start);
    }
    return out;
}

std::optional<std::string> resolve_font_path(std::string_view family, const SystemFonts& fonts, std::string_view text) {
    std::vector<std::string> candidates = table_candidates(family);
    const bool from_table = !candidates.empty();
    const std::string key = font_compare_form(family);

    if (!fonts.folder.empty()) {
        // A family in the table whose files are missing goes straight to the
        // fallback list: the folder is searched only for other names.
        if (!from_table) candidates = search_folder(fonts.folder, key);
        for (const std::string& name : candidates) {
            const std::string path = join_native(fonts.folder, name);
            if (file_exists(path)) return path;
        }
        for (const char* name : FALLBACK_FILES) {
            const std::string path = join_native(fonts.folder, name);
            if (file_exists(path)) return path;
        }
        return std::nullopt;
    }

    if (from_table) {
        for (const std::string& name : candidates) {
            if (auto path = installed_by_name(fonts.installed, name)) return path;
        }
    } else if (const FamilyFiles carrying = installed_family(fonts.installed, key); !carrying.paths.empty()) {
        // Of the family's files (its weights), the one the system itself
        // takes for the family, its regular face; else the first listed.
        const std::optional<std::string> own = match_font_file(carrying.listed_name, {});
        if (own && std::find(carrying.paths.begin(), carrying.paths.end(), *own) != carrying.paths.end()) return own;
        for (const std::string& path : carrying.paths) {
            if (file_exists(path)) return path;
        }
    }
    for (const char* name : FALLBACK_FILES) {
        if (auto path = installed_by_name(fonts.installed, name)) return path;
    }
    // A family that no installed file carries (a Windows family on Linux,
    // say): the system's own substitute that can draw the text, rather than
    // no file and the watermark in the toolkit's small default font.
    return match_font_file(std::string(family), std::string(text));
}

}  // namespace lumerith
