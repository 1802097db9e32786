// Workbook search: every text value and every cell comment of every worksheet,
// read straight from the package with libzip and a streaming XML scanner. A
// worksheet or shared-strings table can hold hundreds of thousands of cells, so
// neither is ever built into a tree: the memory held is the shared strings
// themselves plus one chunk of the part being read. Both the shared strings and
// a sheet's comments are bounded (formats/limits.h).
//
// Cells come out row by row and, within a row, left to right, whatever order
// the part stores them in: the units of a sheet are held (up to a bound) until
// the sheet has been read, and put in order when the part has them out of
// order. A sheet too large to hold is first checked for order, then either
// handed on as it is read or, when out of order, held whole and sorted.
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/detail/ooxml.h"
#include "formats/detail/shared_strings.h"
#include "formats/detail/sheet_walk.h"
#include "formats/detail/xml_scanner.h"
#include "formats/detail/zip_archive.h"
#include "formats/readers.h"
#include "formats/unreadable.h"

namespace lumerith {

namespace {

constexpr std::string_view COMMENT_SUFFIX = " コメント";

struct SheetEntry {
    std::string name;
    std::string rel_id;
};

// The workbook's sheet list, in workbook order.
std::vector<SheetEntry> read_sheet_list(const ZipArchive& zip, const std::string& part) {
    std::vector<SheetEntry> sheets;
    bool in_sheets = false;
    scan_part(
        zip, part,
        [&](const XmlScanner& s, XmlScanner::Event e) {
            if (e == XmlScanner::Event::start) {
                if (s.depth() == 1 && !is(s.name(), "workbook"))
                    throw DocumentError("not a workbook: main part is <" + std::string(s.name()) + ">");
                if (s.depth() == 2 && is(s.name(), "sheets")) in_sheets = true;
                if (in_sheets && s.depth() == 3 && is(s.name(), "sheet")) {
                    const auto name = s.attribute("name");
                    const auto id = s.attribute("id");
                    if (!name || !id) throw DocumentError("sheet entry without name or relationship id");
                    sheets.push_back({std::string(*name), std::string(*id)});
                }
            } else if (e == XmlScanner::Event::end && s.depth() == 2 && is(s.name(), "sheets")) {
                in_sheets = false;
            }
        },
        ZipArchive::Use::kept, MAX_MAIN_PART_BYTES);
    return sheets;
}

struct CellComment {
    CellPos pos;
    std::string text;
};

// A sheet's legacy comments, in cell order (row, then column).
std::vector<CellComment> read_comments(const ZipArchive& zip, const std::string& part) {
    std::vector<CellComment> comments;
    std::size_t bytes = 0;
    bool in_list = false;
    bool in_comment = false;
    bool in_text = false;
    RichText body;
    scan_part(
        zip, part,
        [&](const XmlScanner& s, XmlScanner::Event e) {
            const std::size_t d = s.depth();
            switch (e) {
                case XmlScanner::Event::start:
                    expect_root(s, "comments", part);
                    if (d == 2 && is(s.name(), "commentList")) {
                        in_list = true;
                    } else if (in_list && d == 3 && is(s.name(), "comment")) {
                        const auto ref = s.attribute("ref");
                        if (!ref) throw DocumentError(part + ": comment without a cell reference");
                        comments.push_back({parse_cell_ref(*ref), {}});
                        bytes += sizeof(CellComment);
                        in_comment = true;
                    } else if (in_comment && d == 4 && is(s.name(), "text")) {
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
                        bytes += comments.back().text.size();
                        if (bytes > MAX_SHEET_COMMENTS_BYTES)
                            throw TooLargeError("the comments of a sheet are too large (over " +
                                                std::to_string(MAX_SHEET_COMMENTS_BYTES >> 20) + " MB)");
                    } else if (in_text) {
                        body.on_end(s);
                    } else if (in_comment && d == 3) {
                        in_comment = false;
                    } else if (in_list && d == 2) {
                        in_list = false;
                    }
                    break;
                default: break;
            }
        },
        ZipArchive::Use::kept);
    std::stable_sort(comments.begin(), comments.end(),
                     [](const CellComment& a, const CellComment& b) { return a.pos < b.pos; });
    return comments;
}

// Hands each text value and each comment of one sheet to the sink, merging
// the comments into the cells by position, so a comment on a cell that has no
// cell element still comes at its place. Cells must come in position order;
// each cell, with text or without, first lets out the comments before it.
// Each call returns the sink's answer: whether to go on.
class SheetOutput {
public:
    SheetOutput(std::string_view sheet, std::vector<CellComment> comments, UnitSink& sink)
        : sheet_(sheet), comments_(std::move(comments)), sink_(sink) {}

    bool cell(CellPos pos, std::string_view text) {
        return emit_comments_before(pos) && (text.empty() || emit(pos, text, false)) &&
               emit_comments_before(CellPos{pos.row, pos.col + 1});
    }

    // The comments after the last cell.
    bool finish() { return emit_comments_before(CellPos{MAX_ROW + 1, 0}); }

private:
    bool emit_comments_before(CellPos limit) {
        while (next_comment_ < comments_.size() && comments_[next_comment_].pos < limit) {
            const CellComment& c = comments_[next_comment_++];
            if (!c.text.empty() && !emit(c.pos, c.text, true)) return false;
        }
        return true;
    }

    bool emit(CellPos pos, std::string_view text, bool comment) {
        label_.assign(sheet_);
        label_ += '!';
        append_cell_ref(label_, pos);
        if (comment) label_ += COMMENT_SUFFIX;
        return sink_.on_unit(TextUnit{label_, text});
    }

    const std::string sheet_;
    const std::vector<CellComment> comments_;
    UnitSink& sink_;
    std::size_t next_comment_ = 0;
    std::string label_;
};

// The text cells of one sheet, held until the sheet has been read, and whether
// the part stores them out of position order. Text from the shared strings is
// held by its index; other text is copied.
class HeldCells {
public:
    HeldCells(const SharedStrings& strings, std::size_t max_bytes) : strings_(strings), max_bytes_(max_bytes) {}

    // False when holding it would pass the bound: the cell is not held.
    bool add(CellPos pos, std::string_view text, long long shared_index) {
        if (any_ && pos < last_) out_of_order_ = true;
        last_ = pos;
        if (!any_ || max_ < pos) max_ = pos;
        any_ = true;
        if (text.empty()) return true;
        const bool shared = shared_index >= 0;
        bytes_ += sizeof(Cell) + (shared ? 0 : text.size());
        if (bytes_ > max_bytes_) return false;
        // Both fit in 32 bits: the index is that of a string in the table,
        // and the copies stay within the bound.
        Cell c{pos.row, pos.col | (shared ? SHARED : 0), 0, static_cast<std::uint32_t>(text.size())};
        if (shared) {
            c.at = static_cast<std::uint32_t>(shared_index);
        } else {
            c.at = static_cast<std::uint32_t>(copies_.size());
            copies_.append(text);
        }
        if (count_ % BLOCK_CELLS == 0) blocks_.push_back(new_block());
        new (blocks_.back().get() + (count_ % BLOCK_CELLS) * sizeof(Cell)) Cell(c);
        ++count_;
        return true;
    }

    // Hands the cells to the output in position order (equal positions in the
    // part's order), then lets out the comments up to the last position met.
    // Returns the sink's answer.
    bool hand_on(SheetOutput& out) {
        auto give = [&](const Cell& c) {
            const std::string_view text =
                (c.col & SHARED) ? strings_.at(c.at) : std::string_view(copies_).substr(c.at, c.size);
            return out.cell(CellPos{c.row, c.col & ~SHARED}, text);
        };
        if (out_of_order_) {
            std::vector<Cell> all;
            all.reserve(count_);
            for (std::size_t i = 0; i < count_; ++i) all.push_back(cell(i));
            blocks_.clear();
            std::stable_sort(all.begin(), all.end(), [](const Cell& a, const Cell& b) {
                return a.row != b.row ? a.row < b.row : (a.col & ~SHARED) < (b.col & ~SHARED);
            });
            for (const Cell& c : all)
                if (!give(c)) return false;
        } else {
            for (std::size_t i = 0; i < count_; ++i)
                if (!give(cell(i))) return false;
        }
        return !any_ || out.cell(max_, {});
    }

private:
    // Sixteen bytes a cell, in blocks, so that holding a large sheet neither
    // copies what it holds nor asks for one large piece of memory.
    static constexpr std::uint32_t SHARED = 0x80000000u;  // in col: text from the shared strings
    struct Cell {
        std::uint32_t row;
        std::uint32_t col;  // with SHARED
        std::uint32_t at;   // shared-string index, or offset into copies_
        std::uint32_t size;
    };
    static constexpr std::size_t BLOCK_CELLS = BLOCK_BYTES / sizeof(Cell);
    const Cell& cell(std::size_t i) const {
        return *std::launder(
            reinterpret_cast<const Cell*>(blocks_[i / BLOCK_CELLS].get() + (i % BLOCK_CELLS) * sizeof(Cell)));
    }
    const SharedStrings& strings_;
    const std::size_t max_bytes_;
    std::vector<Block> blocks_;
    std::size_t count_ = 0;
    std::string copies_;
    std::size_t bytes_ = 0;
    bool any_ = false;
    bool out_of_order_ = false;
    CellPos last_;
    CellPos max_;
};

// How reading a sheet into HeldCells ended.
enum class Held {
    handed_on,  // read to its end, every cell handed on
    too_many,   // more than the bound: nothing handed on
    stopped,    // the sink said to stop while the cells were handed on
};

// Reads a sheet part and hands on every held cell, also those read before a
// failure, which then goes on.
Held read_held(const ZipArchive& zip, const std::string& part, const std::string& name, const SharedStrings& strings,
               HeldCells& held, SheetOutput& out) {
    bool whole = false;
    try {
        whole = walk_sheet(zip, part, name, strings, [&](CellPos pos, std::string_view text, long long shared) {
            return held.add(pos, text, shared);
        });
    } catch (...) {
        held.hand_on(out);
        throw;
    }
    if (!whole) return Held::too_many;
    return held.hand_on(out) ? Held::handed_on : Held::stopped;
}

// A sheet with more text than a sheet is held for: checked for order first.
// Returns the sink's answer.
bool search_large_sheet(const ZipArchive& zip, const std::string& part, const std::string& name,
                        const SharedStrings& strings, SheetOutput& out) {
    bool ordered = true;
    try {
        bool any = false;
        CellPos last;
        ordered = walk_sheet(zip, part, name, strings, [&](CellPos pos, std::string_view, long long) {
            if (any && pos < last) return false;
            any = true;
            last = pos;
            return true;
        });
    } catch (...) {
        // A failure: the reading below meets it again at the same cell.
    }
    if (ordered) {
        return walk_sheet(zip, part, name, strings,
                          [&](CellPos pos, std::string_view text, long long) { return out.cell(pos, text); });
    }
    HeldCells all(strings, MAX_SORTED_SHEET_BYTES);
    const Held held = read_held(zip, part, name, strings, all, out);
    if (held == Held::too_many)
        throw TooLargeError("sheet " + name + " stores its cells out of order and is too large to sort (over " +
                            std::to_string(MAX_SORTED_SHEET_BYTES >> 20) + " MB)");
    return held == Held::handed_on;
}

// Returns the sink's answer: whether to go on.
bool search_sheet(const ZipArchive& zip, const std::string& part, const std::string& name, const SharedStrings& strings,
                  UnitSink& sink) {
    std::vector<CellComment> comments;
    const std::vector<Relationship> rels = read_relationships(zip, part, "/comments");
    if (const Relationship* c = find_relationship_by_type(rels, "/comments"); c && !c->external)
        comments = read_comments(zip, c->target);
    SheetOutput out(name, std::move(comments), sink);
    HeldCells held(strings, MAX_HELD_UNIT_BYTES);
    switch (read_held(zip, part, name, strings, held, out)) {
        case Held::handed_on: break;
        case Held::stopped: return false;
        case Held::too_many:
            if (!search_large_sheet(zip, part, name, strings, out)) return false;
            break;
    }
    return out.finish();
}

}  // namespace

void read_xlsx_units(const std::string& path, UnitSink& sink, const ReadRequest& request) {
    // Any failure ends this file's search with the units already handed over.
    try {
        const ZipArchive zip(path, request.budget.inflated_bytes);
        // A package that is no workbook fails here: its main part has another root.
        const std::string workbook = main_document_part(zip, "xl/workbook.xml");

        const std::vector<SheetEntry> sheets = read_sheet_list(zip, workbook);
        const std::vector<Relationship> rels = read_relationships(zip, workbook);
        SharedStrings strings;
        if (const Relationship* sst = find_relationship_by_type(rels, "/sharedStrings"); sst && !sst->external)
            strings = read_shared_strings(zip, sst->target);

        for (const SheetEntry& sheet : sheets) {
            // A sheet may give no unit: the sink may stop us between sheets too.
            if (!sink.on_unit(PAUSE)) return;
            const Relationship* rel = find_relationship_by_id(rels, sheet.rel_id);
            if (!rel || rel->external) throw DocumentError("sheet " + sheet.name + " has no part in the package");
            // Chart sheets, dialog sheets and macro sheets hold no cells to search.
            if (!std::string_view(rel->type).ends_with("/worksheet")) continue;
            if (!search_sheet(zip, rel->target, sheet.name, strings, sink)) return;
        }
    } catch (...) {
        report_unreadable(sink, path, "workbook search", "workbook");
    }
}

}  // namespace lumerith
