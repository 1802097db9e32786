// The seven columns of a result list, defined once: the window's table, the
// CSV export and the terminal table all take their headings, order, widths and
// alignment from here.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "search/messages.h"

namespace lumerith {

enum class ColumnAlign { left, centre, right };

struct ResultColumn {
    const char* heading;
    int pixel_width;    // initial width in the window's table
    ColumnAlign align;  // in the window's table; the terminal aligns right or left
    int text_width;     // display columns in the terminal table; 0: as wide as the text
};

inline constexpr std::size_t RESULT_COLUMN_COUNT = 7;

// In the field order of ResultRow, which is also the CSV order.
inline constexpr std::array<ResultColumn, RESULT_COLUMN_COUNT> RESULT_COLUMNS{{
    {"No", 50, ColumnAlign::right, 6},
    {"ファイル名", 200, ColumnAlign::left, 28},
    {"該当位置", 120, ColumnAlign::centre, 16},
    {"位置内の個数", 100, ColumnAlign::right, 12},
    {"ファイル内の個数", 120, ColumnAlign::right, 16},
    {"プレビュー", 350, ColumnAlign::left, 52},
    {"ファイルパス", 400, ColumnAlign::left, 0},
}};

using ResultCells = std::array<std::string, RESULT_COLUMN_COUNT>;

// One value of the row as text (numbers in decimal digits); `column` counts from 0.
std::string result_cell(const ResultRow& row, std::size_t column);
// The row's seven values as text, in column order.
ResultCells result_cells(const ResultRow& row);
// The seven headings.
ResultCells result_headings();

}  // namespace lumerith
