#include "results/columns.h"

#include <charconv>

#include "results/row_store.h"

namespace lumerith {

std::string_view cell_text(const RowView& row, const ResultColumn& column, CellDigits& digits) noexcept {
    if (column.text) return row.*column.text;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), row.*column.number).ptr;
    return {digits.data(), static_cast<std::size_t>(end - digits.data())};
}

std::string result_cell(const ResultRow& r, std::size_t column) {
    if (column >= RESULT_COLUMN_COUNT) return {};
    CellDigits digits;
    return std::string(cell_text(view_of(r), RESULT_COLUMNS[column], digits));
}

ResultCells result_cells(const ResultRow& r) {
    const RowView view = view_of(r);
    ResultCells out;
    CellDigits digits;
    for (std::size_t c = 0; c < RESULT_COLUMN_COUNT; ++c) out[c] = cell_text(view, RESULT_COLUMNS[c], digits);
    return out;
}

ResultCells result_headings() {
    ResultCells out;
    for (std::size_t c = 0; c < RESULT_COLUMN_COUNT; ++c) out[c] = RESULT_COLUMNS[c].heading;
    return out;
}

}  // namespace lumerith
