#include "formats/detail/sheet_walk.h"

#include <charconv>
#include <string>
#include <string_view>

#include "formats/detail/ooxml.h"
#include "formats/detail/reader_checks.h"

namespace lumerith {

std::uint32_t parse_row_number(std::string_view digits) {
    if (digits.empty() || digits.size() > 7) return 0;
    std::uint32_t row = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        row = row * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return row <= MAX_ROW ? row : 0;
}

CellPos parse_cell_ref(std::string_view ref) {
    CellPos pos;
    std::size_t i = 0;
    while (i < ref.size() && i < 4) {
        char c = ref[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') break;
        pos.col = pos.col * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
        ++i;
    }
    pos.row = parse_row_number(ref.substr(i));
    if (i == 0 || pos.col > MAX_COLUMN || pos.row == 0)
        throw DocumentError("invalid cell reference \"" + std::string(ref) + "\"");
    return pos;
}

void append_cell_ref(std::string& out, CellPos pos) {
    char letters[4];
    int n = 0;
    for (std::uint32_t c = pos.col; c > 0; c = (c - 1) / 26) letters[n++] = static_cast<char>('A' + (c - 1) % 26);
    char text[16];
    std::size_t size = 0;
    while (n > 0) text[size++] = letters[--n];
    size = static_cast<std::size_t>(std::to_chars(text + size, text + sizeof text, pos.row).ptr - text);
    out.append(text, size);
}

SheetCellsRead read_sheet_cells(std::string_view part, std::size_t chunk, bool lean) {
    SheetCellsRead out;
    SharedStrings strings;
    for (std::size_t i = 0; i < SHEET_CHECK_STRINGS; ++i) strings.add("s" + std::to_string(i));
    auto on_cell = [&](CellPos pos, std::string_view text, long long shared) {
        out.cells.push_back(std::to_string(pos.row) + ":" + std::to_string(pos.col) + ":" + std::to_string(shared) +
                            ":" + std::string(text));
        return true;
    };
    SheetWalker<decltype(on_cell)> walker("check", strings, on_cell);
    check_part(part, chunk, lean, walker, out);
    return out;
}

}  // namespace lumerith
