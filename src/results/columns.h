// The seven columns of a result list, defined once: the window's table, the
// CSV export and the terminal table all take their headings, order, values,
// widths and alignment from here.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "search/messages.h"

namespace lumerith {

enum class ColumnAlign { left, centre, right };

struct ResultColumn {
    const char* heading;
    int pixel_width;    // initial width in the window's table
    ColumnAlign align;  // in the window's table; the terminal aligns right or left
    int text_width;     // display columns in the terminal table; 0: as wide as the text
    // The row's field the column shows: one of its numbers or one of its texts.
    long long RowView::*number;
    std::string_view RowView::*text;
    // Outside text (names, previews, paths) that a spreadsheet could run as a
    // formula gets a leading apostrophe in the CSV; numbers and location
    // labels never do ("-" is a label).
    bool formula_guard;
};

inline constexpr std::size_t RESULT_COLUMN_COUNT = 7;

// In the field order of ResultRow, which is also the CSV order.
inline constexpr std::array<ResultColumn, RESULT_COLUMN_COUNT> RESULT_COLUMNS{{
    {"No", 50, ColumnAlign::right, 6, &RowView::no, nullptr, false},
    {"ファイル名", 200, ColumnAlign::left, 28, nullptr, &RowView::filename, true},
    {"該当位置", 120, ColumnAlign::centre, 16, nullptr, &RowView::location, false},
    {"位置内の個数", 100, ColumnAlign::right, 12, &RowView::count_unit, nullptr, false},
    {"ファイル内の個数", 120, ColumnAlign::right, 16, &RowView::count_file, nullptr, false},
    {"プレビュー", 350, ColumnAlign::left, 52, nullptr, &RowView::preview, true},
    {"ファイルパス", 400, ColumnAlign::left, 0, nullptr, &RowView::path, true},
}};

// Room for a number column's value in decimal digits.
using CellDigits = std::array<char, 24>;

// The value of `column` in `row` as text, without a copy: a text column's
// view into the row, or a number column's decimal digits written into `digits`.
std::string_view cell_text(const RowView& row, const ResultColumn& column, CellDigits& digits) noexcept;

using ResultCells = std::array<std::string, RESULT_COLUMN_COUNT>;

// One value of the row as text (numbers in decimal digits); `column` counts from 0.
std::string result_cell(const ResultRow& row, std::size_t column);
// The row's seven values as text, in column order.
ResultCells result_cells(const ResultRow& row);
// The seven headings.
ResultCells result_headings();

}  // namespace lumerith
