// Walking the cells of one worksheet part, inside the workbook reader: cell
// positions and references, and the walker that turns the events of either
// scanner into cells with their text.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/detail/ooxml.h"
#include "formats/detail/shared_strings.h"
#include "formats/detail/sheet_scanner.h"
#include "formats/detail/xml_scanner.h"
#include "formats/detail/zip_archive.h"
#include "text/text.h"

namespace lumerith {

constexpr std::uint32_t MAX_ROW = 1048576;
constexpr std::uint32_t MAX_COLUMN = 16384;  // XFD

struct CellPos {
    std::uint32_t row = 0;  // 1-based
    std::uint32_t col = 0;  // 1-based: A is 1
    auto operator<=>(const CellPos&) const = default;
};

std::uint32_t parse_row_number(std::string_view digits);
// "B12" -> {12, 2}. Letters may be lower case; anything else is a damaged cell.
CellPos parse_cell_ref(std::string_view ref);
void append_cell_ref(std::string& out, CellPos pos);

// Walks one worksheet's cells in the order of the part and calls
// on_cell(position, text, shared-string index or -1) for each cell element,
// which answers whether to go on; the text is empty for a cell that holds no
// text value.
template <class OnCell>
class SheetWalker {
public:
    SheetWalker(std::string_view sheet, const SharedStrings& strings, OnCell& on_cell)
        : sheet_(sheet), strings_(strings), on_cell_(on_cell) {}

    template <class Scanner>
    bool on_event(const Scanner& s, XmlScanner::Event e) {
        const std::size_t d = s.depth();
        switch (e) {
            case XmlScanner::Event::start:
                if (d == 1 && !is(s.name(), "worksheet"))
                    throw DocumentError("sheet " + sheet_ + ": part is <" + std::string(s.name()) + ">, no worksheet");
                if (d == 2 && is(s.name(), "sheetData"))
                    in_sheet_data_ = true;
                else if (in_sheet_data_ && d == 3 && is(s.name(), "row"))
                    start_row(s);
                else if (in_row_ && d == 4 && is(s.name(), "c"))
                    start_cell(s);
                else if (in_cell_ && d == 5 && is(s.name(), "v"))
                    in_v_ = true;
                else if (in_cell_ && d == 5 && is(s.name(), "is")) {
                    in_is_ = true;
                    inline_text_.begin(5);
                } else if (in_is_) {
                    inline_text_.on_start(s);
                }
                break;
            case XmlScanner::Event::text:
                if (in_v_ && d == 5)
                    append_unit_text(value_, s.text());
                else if (in_is_)
                    inline_text_.on_text(s);
                break;
            case XmlScanner::Event::end:
                if (in_is_) {
                    if (d == 5)
                        in_is_ = false;
                    else
                        inline_text_.on_end(s);
                } else if (in_v_ && d == 5) {
                    in_v_ = false;
                    has_v_ = true;
                } else if (in_cell_ && d == 4) {
                    return end_cell();
                } else if (in_row_ && d == 3) {
                    in_row_ = false;
                } else if (in_sheet_data_ && d == 2) {
                    in_sheet_data_ = false;
                }
                break;
            default: break;
        }
        return true;
    }

private:
    enum class Kind { none, shared, inline_string, stored_text };

    template <class Scanner>
    void start_row(const Scanner& s) {
        in_row_ = true;
        if (const auto r = s.attribute("r")) {
            row_ = parse_row_number(*r);
            if (row_ == 0) throw DocumentError("sheet " + sheet_ + ": invalid row number \"" + std::string(*r) + "\"");
        } else {
            // The row number may be left out: it is then the next row.
            if (row_ >= MAX_ROW) throw DocumentError("sheet " + sheet_ + ": too many rows");
            ++row_;
        }
        col_ = 0;
    }

    template <class Scanner>
    void start_cell(const Scanner& s) {
        in_cell_ = true;
        if (const auto r = s.attribute("r")) {
            cell_ = parse_cell_ref(*r);
        } else {
            // The reference may be left out: the cell is then the next one in its row.
            if (col_ >= MAX_COLUMN) throw DocumentError("sheet " + sheet_ + ": too many cells in row");
            cell_ = CellPos{row_, col_ + 1};
        }
        row_ = cell_.row;
        col_ = cell_.col;
        const std::string_view t = s.attribute("t").value_or("n");
        // Numbers (n), truth values (b) and dates (d, or numbers with a date
        // format) are never searched, whatever they would show on screen.
        if (is(t, "s"))
            kind_ = Kind::shared;
        else if (is(t, "inlineStr"))
            kind_ = Kind::inline_string;
        else if (is(t, "str") || is(t, "e"))
            kind_ = Kind::stored_text;  // a formula's text result, an error value
        else
            kind_ = Kind::none;
        value_.clear();
        has_v_ = false;
        inline_text_.begin(5);
    }

    bool end_cell() {
        in_cell_ = false;
        std::string_view text;
        long long shared_index = -1;
        switch (kind_) {
            case Kind::shared:
                // No <v>, or one with nothing in it (<v/>, as some programs
                // write): the cell has no value, like an empty one.
                if (has_v_) {
                    if (const std::optional<std::size_t> index = parse_index(value_)) {
                        text = strings_.at(*index);
                        shared_index = static_cast<long long>(*index);
                    }
                }
                break;
            case Kind::inline_string: text = inline_text_.finish(); break;
            case Kind::stored_text:
                // Without a stored <v> (a formula never calculated) the cell has no value.
                if (has_v_) {
                    decode_escapes(value_);
                    text = value_;
                }
                break;
            case Kind::none: break;
        }
        return on_cell_(cell_, text, shared_index);
    }

    // The index a shared-string cell's value names; nothing for a value that
    // is empty or white space alone.
    std::optional<std::size_t> parse_index(std::string_view v) const {
        // A value that starts and ends with a digit has no white space to trim.
        const auto digit = [](char c) { return c >= '0' && c <= '9'; };
        const std::string_view digits = !v.empty() && digit(v.front()) && digit(v.back()) ? v : trim_view(v);
        if (digits.empty()) return std::nullopt;
        std::size_t index = 0;
        if (digits.size() > 10) throw DocumentError("sheet " + sheet_ + ": invalid shared string index");
        for (const char c : digits) {
            if (c < '0' || c > '9') throw DocumentError("sheet " + sheet_ + ": invalid shared string index");
            index = index * 10 + static_cast<std::size_t>(c - '0');
        }
        return index;
    }

    const std::string sheet_;
    const SharedStrings& strings_;
    OnCell& on_cell_;

    bool in_sheet_data_ = false;
    bool in_row_ = false;
    bool in_cell_ = false;
    bool in_v_ = false;
    bool in_is_ = false;
    bool has_v_ = false;
    std::uint32_t row_ = 0;  // the current row; 0 before the first
    std::uint32_t col_ = 0;  // the last cell's column in the current row
    CellPos cell_;
    Kind kind_ = Kind::none;
    std::string value_;
    RichText inline_text_;
};

// The cells of a sheet part, read with the lean scanner. A part it leaves to
// the general scanner is read again from the start with that one, and the
// cells already handed on (the same, in the same order) are not handed on
// twice. Returns whether the part was read to its end (false: on_cell said
// to stop).
template <class OnCell>
bool walk_sheet(const ZipArchive& zip, const std::string& part, const std::string& name, const SharedStrings& strings,
                OnCell&& on_cell) {
    std::size_t handed_on = 0;
    auto counted = [&](CellPos pos, std::string_view text, long long shared) {
        const bool go_on = on_cell(pos, text, shared);
        ++handed_on;
        return go_on;
    };
    {
        SheetWalker<decltype(counted)> walker(name, strings, counted);
        const PartRead read = scan_lean_part(
            zip, part, [&](const SheetScanner& s, XmlScanner::Event e) { return walker.on_event(s, e); });
        if (read != PartRead::left_to_general) return read == PartRead::whole;
    }
    auto rest = [&](CellPos pos, std::string_view text, long long shared) {
        if (handed_on > 0) {
            --handed_on;
            return true;
        }
        return on_cell(pos, text, shared);
    };
    SheetWalker<decltype(rest)> walker(name, strings, rest);
    return scan_part(zip, part, [&](const XmlScanner& s, XmlScanner::Event e) { return walker.on_event(s, e); });
}

}  // namespace lumerith
