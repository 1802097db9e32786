/*
 * Prints search results as a text table whose columns fit their content. It works in two passes,
 * because a column's width is known only once every row has been measured. The first pass turns
 * each row into strings, cuts them to the column's limit and records the widest; the second prints
 * heading, rule and rows with those widths, then the row count. Widths are in display columns, not
 * bytes.
 */
#include "table_format.h"

#include <algorithm>
#include <array>
#include <string>

#include "text/text.h"

namespace lumerith {

namespace {

struct Column {
    const char* heading;
    int max_width;
    bool right;
};

// Tied to cells_of by index alone, so both must keep the same order. The limits cut cells, not
// headings.
constexpr std::array<Column, 7> COLUMNS{{
    {"No", 8, true},
    {"ファイル名", 32, false},
    {"該当位置", 24, false},
    {"位置内の個数", 12, true},
    {"ファイル内の個数", 16, true},
    {"プレビュー", 56, false},
    {"ファイルパス", 72, false},
}};

std::array<std::string, 7> cells_of(const ResultRow& r) {
    return {std::to_string(r.no), r.filename, r.location, std::to_string(r.count_unit),
            std::to_string(r.count_file), r.preview, r.path};
}

// A negative n must become 0 first, or the cast would turn it into a huge count.
void pad(std::string& out, int n) { out.append(static_cast<std::size_t>(std::max(n, 0)), ' '); }

}  // namespace

// Expects a width of at least 1. With width 4, "日本語" (6 columns) has room for 3: the first
// character uses 2, the second would make 4, so the result is "日…".
std::string fit_width(std::string_view text, int width) {
    if (display_width(text) <= width) return std::string(text);
    std::string out;
    int used = 0;
    const int room = width - 1;  // the ellipsis takes one column
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t here = pos;
        const int w = display_width(next_code_point(text, pos));
        if (used + w > room) break;
        used += w;
        // Copies the whole character's bytes, so a multi-byte one is never split.
        out.append(text.substr(here, pos - here));
    }
    return out + "…";
}

void write_results_table(std::ostream& out, const std::vector<ResultRow>& rows) {
    std::array<int, 7> width{};
    for (std::size_t c = 0; c < COLUMNS.size(); ++c) width[c] = display_width(COLUMNS[c].heading);
    std::vector<std::array<std::string, 7>> table;
    table.reserve(rows.size());
    for (const ResultRow& r : rows) {
        auto cells = cells_of(r);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            cells[c] = fit_width(cells[c], COLUMNS[c].max_width);
            width[c] = std::max(width[c], display_width(cells[c]));
        }
        table.push_back(std::move(cells));
    }
    auto line = [&](const std::array<std::string, 7>& cells) {
        std::string s;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const int gap = width[c] - display_width(cells[c]);
            if (c > 0) s += "  ";
            if (COLUMNS[c].right) pad(s, gap);
            s += cells[c];
            // The last column gets no padding, which avoids trailing blanks.
            if (!COLUMNS[c].right && c + 1 < cells.size()) pad(s, gap);
        }
        out << s << '\n';
    };
    std::array<std::string, 7> head;
    for (std::size_t c = 0; c < COLUMNS.size(); ++c) head[c] = COLUMNS[c].heading;
    line(head);
    std::array<std::string, 7> rule;
    for (std::size_t c = 0; c < COLUMNS.size(); ++c) rule[c] = std::string(static_cast<std::size_t>(width[c]), '-');
    line(rule);
    for (const auto& cells : table) line(cells);
    out << rows.size() << " 件\n";
}

}  // namespace lumerith
