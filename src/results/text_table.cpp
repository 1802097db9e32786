/*
 * Turns result rows into lines of terminal text. Headings, the dashed rule and the rows all go
 * through the same line builder, so they share column widths and line up. Each line depends only
 * on its own cells and the column table, and no state is kept between calls.
 */
#include "results/text_table.h"

#include <algorithm>

#include "results/columns.h"
#include "results/search_texts.h"
#include "text/escape.h"
#include "text/text.h"

namespace lumerith {

namespace {

// Zero marks a column without a fixed width; any other is at least as wide as its heading, so
// headings are never cut.
int column_width(std::size_t c) {
    const ResultColumn& col = RESULT_COLUMNS[c];
    return col.text_width == 0 ? 0 : std::max(col.text_width, display_width(col.heading));
}

// A column of width 0 yields a negative gap, which must not reach the unsigned count.
void pad(std::string& out, int n) { out.append(static_cast<std::size_t>(std::max(n, 0)), ' '); }

std::string line_of(const ResultCells& cells) {
    std::string s;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const int width = column_width(c);
        // A control character in a name or a path must not drive the terminal.
        const std::string shown = escape_controls(cells[c]);
        const std::string cell = width > 0 ? fit_width(shown, width) : shown;
        const int gap = width - display_width(cell);
        const bool right = RESULT_COLUMNS[c].align == ColumnAlign::right;
        if (c > 0) s += "  ";
        if (right) pad(s, gap);
        s += cell;
        if (!right && c + 1 < cells.size()) pad(s, gap);
    }
    s += '\n';
    return s;
}

}  // namespace

std::string fit_width(std::string_view text, int width) {
    if (display_width(text) <= width) return std::string(text);
    std::string out;
    int used = 0;
    // With width 6, four full-width characters (8 columns) leave room 5: two fit, a third would
    // reach 6, so the result takes 5 columns and the caller pads one.
    const int room = width - 1;  // the ellipsis takes one column
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t here = pos;
        const int w = display_width(next_code_point(text, pos));
        if (used + w > room) break;
        used += w;
        out.append(text.substr(here, pos - here));
    }
    return out + "…";
}

std::string table_head_lines() {
    ResultCells rule;
    for (std::size_t c = 0; c < RESULT_COLUMN_COUNT; ++c) {
        // Width 0 would leave the rule empty here, so the heading's width stands in.
        const int width = column_width(c) > 0 ? column_width(c) : display_width(RESULT_COLUMNS[c].heading);
        rule[c] = std::string(static_cast<std::size_t>(width), '-');
    }
    return line_of(result_headings()) + line_of(rule);
}

std::string table_row_line(const ResultRow& row) { return line_of(result_cells(row)); }

std::string table_count_line(long long rows) { return std::to_string(rows) + search_texts::MSG_ROWS_SUFFIX + "\n"; }

}  // namespace lumerith
