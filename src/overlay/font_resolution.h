// Turns a font family name into the path of a font file: a table of common
// Japanese families, then a search of the installed fonts by name, then a
// fixed list of fallback files (and, without a fonts folder, the system's own
// matching).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/fonts.h"

namespace lumerith {

// The font file for `family`, or nothing when none is found. With a fonts
// folder (Windows, or WINDIR set) the table's and the fallback list's names
// are joined to the folder and the search lists the folder. Without one the
// installed fonts take the folder's place: the table's and the fallback
// list's names are found by file name, other families by the family names of
// each file (compare form, whole name); a family found by neither goes to the
// system's own matching (match_font_file), asked for a face that covers
// `text`. Caches nothing and reports no failure.
std::optional<std::string> resolve_font_path(std::string_view family, const SystemFonts& fonts,
                                             std::string_view text = {});

// The form in which names are compared by the search: NFKC, lower-cased,
// without U+0020 and U+3000.
std::string font_compare_form(std::string_view name);

}  // namespace lumerith
