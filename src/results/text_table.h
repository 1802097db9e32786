// Result rows as an aligned table for a terminal, written line by line as the
// rows arrive: every column but the last has a fixed width, so no row has to
// wait for the widest one.
#pragma once

#include <string>
#include <string_view>

#include "search/messages.h"

namespace lumerith {

// The headings line and the rule under it.
std::string table_head_lines();
// One row. Columns are aligned by display width (full-width characters take
// two columns); a cell wider than its column is cut with an ellipsis. The
// path, last, is written whole.
std::string table_row_line(const ResultRow& row);
// "{rows} 件".
std::string table_count_line(long long rows);

// `text` cut to at most `width` columns, ending in "…" when it was cut.
std::string fit_width(std::string_view text, int width);

}  // namespace lumerith
