// Narrowing the result list: by extension, by part of the file name, and to one
// row per file. `results` itself is never changed.
#pragma once

#include <string_view>
#include <vector>

#include "search/messages.h"

namespace lumerith {

inline constexpr std::string_view ALL_EXTENSIONS = "(すべて)";

// The rows to show, renumbered from 1. `ext_choice` empty or ALL_EXTENSIONS
// means any extension; `name_text` is trimmed and lower-cased before it is
// looked for in each file name (lower-cased); `one_per_file` groups by path.
std::vector<ResultRow> filter_rows(const std::vector<ResultRow>& results, std::string_view ext_choice,
                                   std::string_view name_text, bool one_per_file);

}  // namespace lumerith
