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
#include <bit>
#include <charconv>
#include <compare>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/ooxml.h"
#include "formats/readers.h"
#include "formats/sheet_scanner.h"
#include "formats/unreadable.h"
#include "formats/xml_scanner.h"
#include "formats/zip_archive.h"
#include "platform/thread_exit.h"
#include "text/text.h"

namespace lumerith {

namespace {

constexpr std::string_view COMMENT_SUFFIX = " コメント";
constexpr std::uint32_t MAX_ROW = 1048576;
constexpr std::uint32_t MAX_COLUMN = 16384;  // XFD

// Whether a name is `expected`. Names are compared for every element of a
// large part and are a few bytes long: a plain loop, where comparing string
// views calls the library.
constexpr bool is(std::string_view name, std::string_view expected) {
    if (name.size() != expected.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (name[i] != expected[i]) return false;
    return true;
}

template <class Scanner>
void expect_root(const Scanner& s, std::string_view root, const std::string& part) {
    if (s.depth() == 1 && !is(s.name(), root))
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

// Writes the UTF-8 form of `cp` at `out`; returns its length.
std::size_t put_utf8(char* out, char32_t cp) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// Spreadsheet strings carry the characters that XML cannot hold (control
// characters, a carriage return) as "_xHHHH_", a UTF-16 unit in hex, and write a
// literal "_x" that would read as such an escape as "_x005F_x". Decoding them
// gives the text as the user typed it. A lone surrogate or U+0000 stays as
// written: it has no character to become.
//
// Decoded in place, so that a shared string is decoded where it is stored: an
// escape never grows (7 bytes give at most 3, a pair of 14 gives 4), so what
// is written never passes what is still to be read. Returns the new size.
std::size_t decode_escapes(char* s, std::size_t n) {
    const std::string_view all(s, n);
    std::size_t i = all.find("_x");
    if (i == std::string_view::npos) return n;
    std::size_t w = i;
    while (i < n) {
        const long unit = escape_at(all, i);
        if (unit < 0) {
            // Up to the next possible escape in one move.
            std::size_t next = all.find("_x", i + 1);
            if (next == std::string_view::npos) next = n;
            std::memmove(s + w, s + i, next - i);
            w += next - i;
            i = next;
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const long low = escape_at(all, i + 7);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                w += put_utf8(s + w, static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                i += 14;
                continue;
            }
        }
        if (unit == 0 || (unit >= 0xD800 && unit <= 0xDFFF)) {
            std::memmove(s + w, s + i, 7);
            w += 7;
        } else {
            w += put_utf8(s + w, static_cast<char32_t>(unit));
        }
        i += 7;
    }
    return w;
}

void decode_escapes(std::string& s) { s.resize(decode_escapes(s.data(), s.size())); }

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
    char text[16];
    std::size_t size = 0;
    while (n > 0) text[size++] = letters[--n];
    size = static_cast<std::size_t>(std::to_chars(text + size, text + sizeof text, pos.row).ptr - text);
    out.append(text, size);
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
    template <class Scanner>
    void on_start(const Scanner& s) {
        const std::size_t d = s.depth();
        if (d == base_ + 1) {
            if (is(s.name(), "t")) t_depth_ = d;
            else if (is(s.name(), "r")) in_run_ = true;
        } else if (d == base_ + 2 && in_run_ && is(s.name(), "t")) {
            t_depth_ = d;
        }
    }
    template <class Scanner>
    void on_end(const Scanner& s) {
        if (s.depth() == t_depth_) t_depth_ = 0;
        if (s.depth() == base_ + 1) in_run_ = false;
    }
    // Whether the text event is part of the item's text.
    template <class Scanner>
    bool takes(const Scanner& s) const {
        return t_depth_ != 0 && s.depth() == t_depth_;
    }
    template <class Scanner>
    void on_text(const Scanner& s) {
        if (takes(s)) append_unit_text(text_, s.text());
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

// Memory for the tables of a workbook, in blocks of 1 MB. Those of the last
// workbook read on this thread (up to SPARE_BLOCKS) are kept for the next:
// memory fresh from the system costs a page fault for every page first
// written, which came to a tenth of the time of reading a large workbook.
constexpr std::size_t BLOCK_BYTES = 1 << 20;
constexpr std::size_t SPARE_BLOCKS = 16;

std::vector<char*>& spare_blocks() {
    // Given back through at_thread_exit, not by a thread_local destructor:
    // with mingw-w64 a thread's thread_local storage is gone before those run.
    thread_local std::vector<char*>* spare = nullptr;
    if (!spare) {
        auto kept = std::make_unique<std::vector<char*>>();
        kept->reserve(SPARE_BLOCKS);
        at_thread_exit(
            [](void* p) {
                const std::unique_ptr<std::vector<char*>> blocks(static_cast<std::vector<char*>*>(p));
                for (char* b : *blocks) delete[] b;
            },
            kept.get());
        spare = kept.release();
    }
    return *spare;
}

struct BlockDeleter {
    std::size_t size = BLOCK_BYTES;
    void operator()(char* p) const noexcept {
        std::vector<char*>& spare = spare_blocks();
        // The capacity is reserved: keeping a block never allocates.
        if (size == BLOCK_BYTES && spare.size() < SPARE_BLOCKS) spare.push_back(p);
        else delete[] p;
    }
};
using Block = std::unique_ptr<char[], BlockDeleter>;

Block new_block(std::size_t size = BLOCK_BYTES) {
    std::vector<char*>& spare = spare_blocks();
    if (size == BLOCK_BYTES && !spare.empty()) {
        char* p = spare.back();
        spare.pop_back();
        return Block(p);
    }
    return Block(new char[size], BlockDeleter{size});
}

// The shared-strings table: the strings packed into blocks of at least 1 MB,
// so a table of many short strings costs little more than its characters and
// growing it never copies what it holds. A string is written straight into
// its block as its pieces are read (begin_item, append, end_item).
class SharedStrings {
public:
    void begin_item() {
        if (blocks_.empty()) add_block(BLOCK_BYTES);
        item_size_ = 0;
    }
    void append(std::string_view piece) {
        check_unit_text(item_size_, piece.size());
        if (block_used_ + item_size_ + piece.size() > block_size_) [[unlikely]]
            move_item(item_size_ + piece.size());
        std::memcpy(blocks_.back().get() + block_used_ + item_size_, piece.data(), piece.size());
        item_size_ += piece.size();
    }
    void end_item() {
        const std::size_t size = decode_escapes(blocks_.back().get() + block_used_, item_size_);
        bytes_ += size + sizeof(Entry);
        if (bytes_ > MAX_SHARED_STRINGS_BYTES)
            throw TooLargeError("the shared strings are too large (over " +
                                std::to_string(MAX_SHARED_STRINGS_BYTES >> 20) + " MB)");
        if (count_ % ENTRIES_PER_BLOCK == 0) entry_blocks_.push_back(new_block());
        new (entry_blocks_.back().get() + (count_ % ENTRIES_PER_BLOCK) * sizeof(Entry))
            Entry{static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(block_used_),
                  static_cast<std::uint32_t>(size)};
        ++count_;
        block_used_ += size;
    }
    void add(std::string_view s) {
        begin_item();
        append(s);
        end_item();
    }
    std::size_t size() const { return count_; }
    std::string_view at(std::size_t i) const {
        if (i >= count_)
            throw DocumentError("shared string " + std::to_string(i) + " missing (table has " +
                                std::to_string(count_) + ")");
        const Entry& e = *std::launder(reinterpret_cast<const Entry*>(entry_blocks_[i / ENTRIES_PER_BLOCK].get() +
                                                                      (i % ENTRIES_PER_BLOCK) * sizeof(Entry)));
        return std::string_view(blocks_[e.block].get() + e.offset, e.size);
    }

private:
    struct Entry {
        std::uint32_t block;
        std::uint32_t offset;
        std::uint32_t size;
    };
    // A power of two, so that finding an entry takes no division.
    static constexpr std::size_t ENTRIES_PER_BLOCK = std::bit_floor(BLOCK_BYTES / sizeof(Entry));

    void add_block(std::size_t size) {
        blocks_.push_back(new_block(size));
        block_size_ = size;
        block_used_ = 0;
    }
    // The item being written no longer fits its block: it moves to a new one.
    [[gnu::noinline]] void move_item(std::size_t needed) {
        const std::size_t size = needed <= BLOCK_BYTES ? BLOCK_BYTES : std::max(needed, 2 * item_size_);
        Block old;
        const char* from = blocks_.back().get() + block_used_;
        if (block_used_ == 0) {
            // A block the item alone fills: the new one replaces it.
            old = std::move(blocks_.back());
            blocks_.pop_back();
        }
        add_block(size);
        std::memcpy(blocks_.back().get(), from, item_size_);
    }

    std::vector<Block> blocks_;
    std::size_t block_size_ = 0;
    std::size_t block_used_ = 0;
    std::size_t item_size_ = 0;  // of the item being written, after block_used_
    std::vector<Block> entry_blocks_;
    std::size_t count_ = 0;
    std::size_t bytes_ = 0;
};

// Builds the shared-strings table from the events of either scanner.
class SharedStringsWalker {
public:
    SharedStringsWalker(std::string part, SharedStrings& strings) : part_(std::move(part)), strings_(strings) {}

    template <class Scanner>
    void on_event(const Scanner& s, XmlScanner::Event e) {
        switch (e) {
            case XmlScanner::Event::start:
                expect_root(s, "sst", part_);
                if (s.depth() == 2 && is(s.name(), "si")) {
                    in_item_ = true;
                    item_.begin(2);
                    strings_.begin_item();
                } else if (in_item_) {
                    item_.on_start(s);
                }
                break;
            case XmlScanner::Event::text:
                if (in_item_ && item_.takes(s)) strings_.append(s.text());
                break;
            case XmlScanner::Event::end:
                if (in_item_ && s.depth() == 2) {
                    in_item_ = false;
                    strings_.end_item();
                } else if (in_item_) {
                    item_.on_end(s);
                }
                break;
            default:
                break;
        }
    }

private:
    const std::string part_;
    SharedStrings& strings_;
    RichText item_;
    bool in_item_ = false;
};

// The shared strings, read with the lean scanner; a part it leaves to the
// general scanner is read again from the start with that one.
SharedStrings read_shared_strings(const ZipArchive& zip, const std::string& part) {
    try {
        SharedStrings strings;
        SharedStringsWalker walker(part, strings);
        scan_lean_part(zip, part, [&](const SheetScanner& s, XmlScanner::Event e) { walker.on_event(s, e); },
                       ZipArchive::Use::kept);
        return strings;
    } catch (const SheetScanner::Unsupported&) {
    }
    SharedStrings strings;
    SharedStringsWalker walker(part, strings);
    scan_part(zip, part, [&](const XmlScanner& s, XmlScanner::Event e) { walker.on_event(s, e); },
              ZipArchive::Use::kept);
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
            if (s.depth() == 1 && !is(s.name(), "workbook")) throw DocumentError("not a workbook: main part is <" +
                                                                              std::string(s.name()) + ">");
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
    }, ZipArchive::Use::kept, MAX_MAIN_PART_BYTES);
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
    scan_part(zip, part, [&](const XmlScanner& s, XmlScanner::Event e) {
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
            default:
                break;
        }
    }, ZipArchive::Use::kept);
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
                if (d == 2 && is(s.name(), "sheetData")) in_sheet_data_ = true;
                else if (in_sheet_data_ && d == 3 && is(s.name(), "row")) start_row(s);
                else if (in_row_ && d == 4 && is(s.name(), "c")) start_cell(s);
                else if (in_cell_ && d == 5 && is(s.name(), "v")) in_v_ = true;
                else if (in_cell_ && d == 5 && is(s.name(), "is")) {
                    in_is_ = true;
                    inline_text_.begin(5);
                } else if (in_is_) {
                    inline_text_.on_start(s);
                }
                break;
            case XmlScanner::Event::text:
                if (in_v_ && d == 5) append_unit_text(value_, s.text());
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
                    return end_cell();
                } else if (in_row_ && d == 3) {
                    in_row_ = false;
                } else if (in_sheet_data_ && d == 2) {
                    in_sheet_data_ = false;
                }
                break;
            default:
                break;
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
        if (is(t, "s")) kind_ = Kind::shared;
        else if (is(t, "inlineStr")) kind_ = Kind::inline_string;
        else if (is(t, "str") || is(t, "e")) kind_ = Kind::stored_text;  // a formula's text result, an error value
        else kind_ = Kind::none;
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
    try {
        SheetWalker<decltype(counted)> walker(name, strings, counted);
        return scan_lean_part(zip, part,
                              [&](const SheetScanner& s, XmlScanner::Event e) { return walker.on_event(s, e); });
    } catch (const SheetScanner::Unsupported&) {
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
bool search_sheet(const ZipArchive& zip, const std::string& part, const std::string& name,
                  const SharedStrings& strings, UnitSink& sink) {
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

SheetCellsRead read_shared_string_items(std::string_view part, std::size_t chunk, bool lean) {
    SheetCellsRead out;
    SharedStrings strings;
    SharedStringsWalker walker("check", strings);
    check_part(part, chunk, lean, walker, out);
    for (std::size_t i = 0; i < strings.size(); ++i) out.cells.emplace_back(strings.at(i));
    return out;
}

}  // namespace lumerith
