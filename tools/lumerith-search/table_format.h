// Result rows as an aligned table for a terminal.
#pragma once

#include <ostream>
#include <vector>

#include "search/worker.h"

namespace lumerith {

// Columns are aligned by display width (full-width characters take two
// columns); long file names, previews and paths are cut with an ellipsis.
void write_results_table(std::ostream& out, const std::vector<ResultRow>& rows);

// `text` cut to at most `width` columns, ending in "…" when it was cut.
std::string fit_width(std::string_view text, int width);

}  // namespace lumerith
