// Narrowing the result list: by extension, by part of the file name, and to one
// row per file. `results` itself is never changed.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "results/row_store.h"
#include "search/messages.h"

namespace lumerith {

inline constexpr std::string_view ALL_EXTENSIONS = "(すべて)";
// The location of a file's row that stands for several places.
inline constexpr std::string_view SEVERAL_PLACES = "複数箇所";

// One row to show, read from the store: shown rows are numbered from 1 in
// their order; a row for several places of one file shows SEVERAL_PLACES and
// the largest file count of its places.
struct ShownRow {
    std::uint32_t index = 0;  // the row of the store (the group's first)
    bool several = false;
    long long count_file = 0;
};

// The shown row as the `no`-th (from 1) of the table.
RowView shown_view(const RowStore& results, const ShownRow& shown, long long no);

// The rows to show, renumbered from 1. `ext_choice` empty or ALL_EXTENSIONS
// means any extension; `name_text` is trimmed and lower-cased before it is
// looked for in each file name (lower-cased); `one_per_file` groups by path.
std::vector<ShownRow> filter_store(const RowStore& results, std::string_view ext_choice, std::string_view name_text,
                                   bool one_per_file);

// The same over rows in a list, as copies.
std::vector<ResultRow> filter_rows(const std::vector<ResultRow>& results, std::string_view ext_choice,
                                   std::string_view name_text, bool one_per_file);

}  // namespace lumerith
