/*
 * Turns a result row into text cells by column number; the cases of result_cell must stay in the
 * order of RESULT_COLUMNS, or values land under the wrong headings.
 */
#include "results/columns.h"

namespace lumerith {

std::string result_cell(const ResultRow& r, std::size_t column) {
    switch (column) {
        case 0: return std::to_string(r.no);
        case 1: return r.filename;
        case 2: return r.location;
        case 3: return std::to_string(r.count_unit);
        case 4: return std::to_string(r.count_file);
        case 5: return r.preview;
        case 6: return r.path;
        // A column past 6 gives an empty string, not an error.
        default: return {};
    }
}

ResultCells result_cells(const ResultRow& r) {
    ResultCells out;
    for (std::size_t c = 0; c < RESULT_COLUMN_COUNT; ++c) out[c] = result_cell(r, c);
    return out;
}

ResultCells result_headings() {
    ResultCells out;
    for (std::size_t c = 0; c < RESULT_COLUMN_COUNT; ++c) out[c] = RESULT_COLUMNS[c].heading;
    return out;
}

}  // namespace lumerith
