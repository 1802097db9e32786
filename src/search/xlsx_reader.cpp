// Workbook search: every text value and every cell comment of every worksheet,
// read straight from the package with libzip and a streaming XML scanner. A
// worksheet or shared-strings table can hold hundreds of thousands of cells, so
// neither is ever built into a tree: the memory held is the shared strings
// themselves plus one chunk of the part being read.
#include <algorithm>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report.h"
#include "search/ooxml.h"
#include "search/search.h"
#include "search/xml_scanner.h"
#include "search/zip_archive.h"
#include "text/text.h"

namespace lumerith {

namespace {

constexpr std::string_view COMMENT_SUFFIX = " コメント";
constexpr std::uint32_t MAX_ROW = 1048576;
constexpr std::uint32_t MAX_COLUMN = 16384;  // XFD

// Feeds one part through a scanner chunk by chunk, handing every event to `on_event`.
template <class OnEvent>
void scan_part(const ZipArchive& zip, const std::string& part, OnEvent&& on_event) {
    XmlScanner scanner;
    auto drain = [&] {
        for (;;) {
            const XmlScanner::Event e = scanner.next();
            if (e == XmlScanner::Event::need_more || e == XmlScanner::Event::done) return;
            on_event(scanner, e);
        }
    };
    zip.read_chunks(part, [&](std::string_view chunk) {
        scanner.feed(chunk);
        drain();
    });
    scanner.finish();
    drain();
}

void expect_root(const XmlScanner& s, std::string_view root, const std::string& part) {
    if (s.depth() == 1 && s.name() != root)
        throw DocumentError(part + ": expected <" + std::string(root) + ">, found <" + std::string(s.name()) + ">");
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The UTF-16 unit of an escape "_xHHHH_" at s[i], or -1.
long escape_at(std::string_view s, std::size_t i) {
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return -1;
    long unit = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        const int h = hex_value(s[k]);
        if (h < 0) return -1;
        unit = unit * 16 + h;
    }
    return unit;
}

// Spreadsheet strings carry the characters that XML cannot hold (control
// characters, a carriage return) as "_xHHHH_", a UTF-16 unit in hex, and write a
// literal "_x" that would read as such an escape as "_x005F_x". Decoding them
// gives the text as the user typed it. A lone surrogate or U+0000 stays as
// written: it has no character to become.
void decode_escapes(std::string& s) {
    if (s.find("_x") == std::string::npos) return;
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const long unit = escape_at(s, i);
        if (unit < 0) {
            out += s[i++];
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const long low = escape_at(s, i + 7);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_utf8(out, static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                i += 14;
                continue;
            }
        }
        if (unit == 0 || (unit >= 0xD800 && unit <= 0xDFFF)) {
            out.append(s, i, 7);
        } else {
            append_utf8(out, static_cast<char32_t>(unit));
        }
        i += 7;
    }
    s = std::move(out);
}

struct CellPos {
    std::uint32_t row = 0;  // 1-based
    std::uint32_t col = 0;  // 1-based: A is 1
    auto operator<=>(const CellPos&) const = default;
};

std::uint32_t parse_row_number(std::string_view digits) {
    if (digits.empty() || digits.size() > 7) return 0;
    std::uint32_t row = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        row = row * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return row <= MAX_ROW ? row : 0;
}

// "B12" -> {12, 2}. Letters may be lower case; anything else is a damaged cell.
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
    while (n > 0) out += letters[--n];
    out += std::to_string(pos.row);
}

// The text of a rich-text string item (a shared string, an inline string, a
// comment's body): its own <t> and the <t> of its runs. Phonetic guides (<rPh>,
// the reading written above kanji) are not part of the text.
class RichText {
public:
    void begin(std::size_t depth) {
        base_ = depth;
        in_run_ = false;
        t_depth_ = 0;
        text_.clear();
    }
    void on_start(const XmlScanner& s) {
        const std::size_t d = s.depth();
        if (d == base_ + 1) {
            if (s.name() == "t") t_depth_ = d;
            else if (s.name() == "r") in_run_ = true;
        } else if (d == base_ + 2 && in_run_ && s.name() == "t") {
            t_depth_ = d;
        }
    }
    void on_end(const XmlScanner& s) {
        if (s.depth() == t_depth_) t_depth_ = 0;
        if (s.depth() == base_ + 1) in_run_ = false;
    }
    void on_text(const XmlScanner& s) {
        if (t_depth_ != 0 && s.depth() == t_depth_) text_ += s.text();
    }
    // The collected text, escapes decoded.
    std::string& finish() {
        decode_escapes(text_);
        return text_;
    }

private:
    std::size_t base_ = 0;
    bool in_run_ = false;
    std::size_t t_depth_ = 0;
    std::string text_;
};

// The shared-strings table: all strings in one buffer, so a table of many short
// strings costs little more than its characters.
class SharedStrings {
public:
    void add(std::string_view s) {
        chars_.append(s);
        ends_.push_back(chars_.size());
    }
    std::string_view at(std::size_t i) const {
        if (i >= ends_.size())
            throw DocumentError("shared string " + std::to_string(i) + " missing (table has " +
                                std::to_string(ends_.size()) + ")");
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(chars_).substr(begin, ends_[i] - begin);
    }
    void shrink() {
        chars_.shrink_to_fit();
        ends_.shrink_to_fit();
    }

private:
    std::string chars_;
    std::vector<std::size_t> ends_;
};

SharedStrings read_shared_strings(const ZipArchive& zip, const std::string& part) {
    SharedStrings strings;
    RichText item;
    bool in_item = false;
    scan_part(zip, part, [&](const XmlScanner& s, XmlScanner::Event e) {
        switch (e) {
            case XmlScanner::Event::start:
                expect_root(s, "sst", part);
                if (s.depth() == 2 && s.name() == "si") {
                    in_item = true;
                    item.begin(2);
                } else if (in_item) {
                    item.on_start(s);
                }
                break;
            case XmlScanner::Event::text:
                if (in_item) item.on_text(s);
                break;
            case XmlScanner::Event::end:
                if (in_item && s.depth() == 2) {
                    in_item = false;
                    strings.add(item.finish());
                } else if (in_item) {
                    item.on_end(s);
                }
                break;
            default:
                break;
        }
    });
    strings.shrink();
    return strings;
}

struct SheetEntry {
    std::string name;
    std::string rel_id;
};

// The workbook's sheet list, in workbook order.
std::vector<SheetEntry> read_sheet_list(const ZipArchive& zip, const std::string& part) {
    std::vector<SheetEntry> sheets;
    bool in_sheets = false;
    scan_part(zip, part, [&](const XmlScanner& s, XmlScanner::Event e) {
        if (e == XmlScanner::Event::start) {
            if (s.depth() == 1 && s.name() != "workbook") throw DocumentError("not a workbook: main part is <" +
                                                                              std::string(s.name()) + ">");
            if (s.depth() == 2 && s.name() == "sheets") in_sheets = true;
            if (in_sheets && s.depth() == 3 && s.name() == "sheet") {
                const auto name = s.attribute("name");
                const auto id = s.attribute("id");
                if (!name || !id) throw DocumentError("sheet entry without name or relationship id");
                sheets.push_back({std::string(*name), std::string(*id)});
            }
        } else if (e == XmlScanner::Event::end && s.depth() == 2 && s.name() == "sheets") {
            in_sheets = false;
        }
    });
    return sheets;
}

struct CellComment {
    CellPos pos;
    std::string text;
};

// A sheet's legacy comments, in cell order (row, then column).
std::vector<CellComment> read_comments(const ZipArchive& zip, const std::string& part) {
    std::vector<CellComment> comments;
    bool in_list = false;
    bool in_comment = false;
    bool in_text = false;
    RichText body;
    scan_part(zip, part, [&](const XmlScanner& s, XmlScanner::Event e) {
        const std::size_t d = s.depth();
        switch (e) {
            case XmlScanner::Event::start:
                expect_root(s, "comments", part);
                if (d == 2 && s.name() == "commentList") {
                    in_list = true;
                } else if (in_list && d == 3 && s.name() == "comment") {
                    const auto ref = s.attribute("ref");
                    if (!ref) throw DocumentError(part + ": comment without a cell reference");
                    comments.push_back({parse_cell_ref(*ref), {}});
                    in_comment = true;
                } else if (in_comment && d == 4 && s.name() == "text") {
                    in_text = true;
                    body.begin(4);
                } else if (in_text) {
                    body.on_start(s);
                }
                break;
            case XmlScanner::Event::text:
                if (in_text) body.on_text(s);
                break;
            case XmlScanner::Event::end:
                if (in_text && d == 4) {
                    in_text = false;
                    comments.back().text = body.finish();
                } else if (in_text) {
                    body.on_end(s);
                } else if (in_comment && d == 3) {
                    in_comment = false;
                } else if (in_list && d == 2) {
                    in_list = false;
                }
                break;
            default:
                break;
        }
    });
    std::stable_sort(comments.begin(), comments.end(),
                     [](const CellComment& a, const CellComment& b) { return a.pos < b.pos; });
    return comments;
}

// Walks one worksheet's cells in the order of the part (row by row, left to
// right, as spreadsheet programs write them) and hands each text value and each
// comment to the sink. Comments are merged into the walk by cell position, so a
// comment on a cell that has no cell element still comes at its place.
class SheetWalker {
public:
    SheetWalker(std::string_view sheet, const SharedStrings& strings, std::vector<CellComment> comments, UnitSink& sink)
        : sheet_(sheet), strings_(strings), comments_(std::move(comments)), sink_(sink) {}

    void on_event(const XmlScanner& s, XmlScanner::Event e) {
        const std::size_t d = s.depth();
        switch (e) {
            case XmlScanner::Event::start:
                if (d == 1 && s.name() != "worksheet")
                    throw DocumentError("sheet " + sheet_ + ": part is <" + std::string(s.name()) + ">, no worksheet");
                if (d == 2 && s.name() == "sheetData") in_sheet_data_ = true;
                else if (in_sheet_data_ && d == 3 && s.name() == "row") start_row(s);
                else if (in_row_ && d == 4 && s.name() == "c") start_cell(s);
                else if (in_cell_ && d == 5 && s.name() == "v") in_v_ = true;
                else if (in_cell_ && d == 5 && s.name() == "is") {
                    in_is_ = true;
                    inline_text_.begin(5);
                } else if (in_is_) {
                    inline_text_.on_start(s);
                }
                break;
            case XmlScanner::Event::text:
                if (in_v_ && d == 5) value_ += s.text();
                else if (in_is_) inline_text_.on_text(s);
                break;
            case XmlScanner::Event::end:
                if (in_is_) {
                    if (d == 5) in_is_ = false;
                    else inline_text_.on_end(s);
                } else if (in_v_ && d == 5) {
                    in_v_ = false;
                    has_v_ = true;
                } else if (in_cell_ && d == 4) {
                    end_cell();
                } else if (in_row_ && d == 3) {
                    in_row_ = false;
                } else if (in_sheet_data_ && d == 2) {
                    in_sheet_data_ = false;
                }
                break;
            default:
                break;
        }
    }

    // The comments after the last cell.
    void finish() { emit_comments_before(CellPos{MAX_ROW + 1, 0}); }

private:
    enum class Kind { none, shared, inline_string, stored_text };

    void start_row(const XmlScanner& s) {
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

    void start_cell(const XmlScanner& s) {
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
        if (t == "s") kind_ = Kind::shared;
        else if (t == "inlineStr") kind_ = Kind::inline_string;
        else if (t == "str" || t == "e") kind_ = Kind::stored_text;  // a formula's text result, an error value
        else kind_ = Kind::none;
        value_.clear();
        has_v_ = false;
        inline_text_.begin(5);
    }

    void end_cell() {
        in_cell_ = false;
        std::string_view text;
        switch (kind_) {
            case Kind::shared:
                if (has_v_) text = strings_.at(parse_index(value_));
                break;
            case Kind::inline_string:
                text = inline_text_.finish();
                break;
            case Kind::stored_text:
                // Without a stored <v> (a formula never calculated) the cell has no value.
                if (has_v_) {
                    decode_escapes(value_);
                    text = value_;
                }
                break;
            case Kind::none:
                break;
        }
        emit_comments_before(cell_);
        if (!text.empty()) emit(cell_, text, false);
        emit_comments_before(CellPos{cell_.row, cell_.col + 1});
    }

    std::size_t parse_index(std::string_view v) const {
        const std::string_view digits = trim_view(v);
        std::size_t index = 0;
        if (digits.empty() || digits.size() > 10) throw DocumentError("sheet " + sheet_ + ": invalid shared string index");
        for (const char c : digits) {
            if (c < '0' || c > '9') throw DocumentError("sheet " + sheet_ + ": invalid shared string index");
            index = index * 10 + static_cast<std::size_t>(c - '0');
        }
        return index;
    }

    void emit_comments_before(CellPos limit) {
        while (next_comment_ < comments_.size() && comments_[next_comment_].pos < limit) {
            const CellComment& c = comments_[next_comment_++];
            if (!c.text.empty()) emit(c.pos, c.text, true);
        }
    }

    void emit(CellPos pos, std::string_view text, bool comment) {
        label_.assign(sheet_);
        label_ += '!';
        append_cell_ref(label_, pos);
        if (comment) label_ += COMMENT_SUFFIX;
        sink_.on_unit(TextUnit{label_, text});
    }

    const std::string sheet_;
    const SharedStrings& strings_;
    const std::vector<CellComment> comments_;
    UnitSink& sink_;
    std::size_t next_comment_ = 0;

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
    std::string label_;
};

void search_sheet(const ZipArchive& zip, const std::string& part, const std::string& name,
                  const SharedStrings& strings, UnitSink& sink) {
    std::vector<CellComment> comments;
    const std::vector<Relationship> rels = read_relationships(zip, part);
    if (const Relationship* c = find_relationship_by_type(rels, "/comments"); c && !c->external)
        comments = read_comments(zip, c->target);
    SheetWalker walker(name, strings, std::move(comments), sink);
    scan_part(zip, part, [&](const XmlScanner& s, XmlScanner::Event e) { walker.on_event(s, e); });
    walker.finish();
}

}  // namespace

void read_xlsx_units(const std::string& path, UnitSink& sink) {
    // Any failure ends this file's search with the units already handed over.
    try {
        const ZipArchive zip(path);
        // A package that is no workbook fails here: its main part has another root.
        const std::string workbook = main_document_part(zip, "xl/workbook.xml");

        const std::vector<SheetEntry> sheets = read_sheet_list(zip, workbook);
        const std::vector<Relationship> rels = read_relationships(zip, workbook);
        SharedStrings strings;
        if (const Relationship* sst = find_relationship_by_type(rels, "/sharedStrings"); sst && !sst->external)
            strings = read_shared_strings(zip, sst->target);

        for (const SheetEntry& sheet : sheets) {
            const Relationship* rel = find_relationship_by_id(rels, sheet.rel_id);
            if (!rel || rel->external) throw DocumentError("sheet " + sheet.name + " has no part in the package");
            // Chart sheets, dialog sheets and macro sheets hold no cells to search.
            if (!std::string_view(rel->type).ends_with("/worksheet")) continue;
            search_sheet(zip, rel->target, sheet.name, strings, sink);
        }
    } catch (...) {
        sink.on_failure("workbook search of " + path);
    }
}

}  // namespace lumerith
