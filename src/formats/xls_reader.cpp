// Excel 97-2003 workbook search (BIFF8, and BIFF5/7 of Excel 95): every text
// value and every cell comment of every worksheet, read from the workbook
// stream of the compound file record by record. Units, labels and order are
// those of the .xlsx reader: "{sheet}!{cell}", cells row by row and left to
// right, a comment at its cell's place after the cell's value.
//
// The stream is read in bounded pieces; what is held whole is the shared
// strings (formats/limits.h, as for .xlsx), the sheet list, a sheet's
// comments, and the text cells of one sheet until the sheet has been read (its
// comments come after its cells), up to MAX_HELD_UNIT_BYTES: a sheet with
// more is read again, as a large .xlsx sheet is.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/detail/cfb.h"
#include "formats/detail/little_endian.h"
#include "formats/detail/ooxml.h"
#include "formats/detail/sheet_walk.h"
#include "formats/readers.h"
#include "formats/unreadable.h"
#include "platform/regular_file.h"
#include "text/text.h"

namespace lumerith {

namespace {

constexpr std::string_view COMMENT_SUFFIX = " コメント";

// Record types.
constexpr std::uint16_t BOF = 0x0809;
constexpr std::uint16_t EOF_ = 0x000A;
constexpr std::uint16_t FILEPASS = 0x002F;
constexpr std::uint16_t CODEPAGE = 0x0042;
constexpr std::uint16_t BOUNDSHEET = 0x0085;
constexpr std::uint16_t SST = 0x00FC;
constexpr std::uint16_t CONTINUE = 0x003C;
constexpr std::uint16_t LABELSST = 0x00FD;
constexpr std::uint16_t LABEL = 0x0204;
constexpr std::uint16_t RSTRING = 0x00D6;
constexpr std::uint16_t FORMULA = 0x0006;
constexpr std::uint16_t STRING = 0x0207;
constexpr std::uint16_t BOOLERR = 0x0205;
constexpr std::uint16_t NOTE = 0x001C;
constexpr std::uint16_t OBJ = 0x005D;
constexpr std::uint16_t TXO = 0x01B6;

constexpr std::size_t READ_AHEAD = 64 * 1024;
// Records read without a unit before the sink is asked whether to go on.
constexpr unsigned PAUSE_RECORDS = 16384;

// The characters 0x80-0x9F of Windows code page 1252; 0 where it has none.
constexpr char16_t CP1252_HIGH[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// How 8-bit text of a BIFF5 workbook is decoded.
enum class CodePage { latin1, cp1252, cp932 };

void append_8bit(std::string& out, std::string_view bytes, CodePage cp) {
    if (cp == CodePage::cp932) {
        out += decode_cp932(bytes);
        return;
    }
    // Written in place: at most 3 bytes of UTF-8 a character.
    const std::size_t start = out.size();
    out.resize(start + 3 * bytes.size());
    char* w = out.data() + start;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            *w++ = ch;
        } else if (cp == CodePage::cp1252 && b < 0xA0) {
            if (CP1252_HIGH[b - 0x80]) w += put_utf8(w, CP1252_HIGH[b - 0x80]);
        } else {
            *w++ = static_cast<char>(0xC0 | (b >> 6));
            *w++ = static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
}

// UTF-16LE code units; a surrogate pair split between two calls is kept in
// `pending` for the next.
void append_utf16(std::string& out, const char* p, std::size_t units, char16_t& pending) {
    // Written in place: at most 3 bytes a unit, 4 for a pair.
    const std::size_t start = out.size();
    out.resize(start + 3 * units + 4);
    char* w = out.data() + start;
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t u = le16(p + 2 * i);
        if (!pending && (u < 0xD800 || u > 0xDFFF)) {
            // The usual case, written here rather than by a call a character.
            if (u < 0x80) {
                *w++ = static_cast<char>(u);
            } else if (u < 0x800) {
                *w++ = static_cast<char>(0xC0 | (u >> 6));
                *w++ = static_cast<char>(0x80 | (u & 0x3F));
            } else {
                *w++ = static_cast<char>(0xE0 | (u >> 12));
                *w++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                *w++ = static_cast<char>(0x80 | (u & 0x3F));
            }
            continue;
        }
        if (pending) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                w += put_utf8(w, 0x10000 + ((static_cast<char32_t>(pending) - 0xD800) << 10) + (u - 0xDC00));
                pending = 0;
                continue;
            }
            w += put_utf8(w, 0xFFFD);
            pending = 0;
        }
        if (u >= 0xD800 && u <= 0xDBFF)
            pending = u;
        else if (u >= 0xDC00 && u <= 0xDFFF)
            w += put_utf8(w, 0xFFFD);
        else
            w += put_utf8(w, u);
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
}

// The workbook stream, record by record, read ahead in pieces.
class Records {
public:
    Records(const CompoundFile::Stream& stream, std::uint64_t max_read) : stream_(stream), max_read_(max_read) {}

    // Goes to `offset` of the stream (a sheet's first record).
    void seek(std::uint64_t offset) {
        if (offset >= buffer_start_ && offset <= buffer_start_ + buffer_.size()) {
            pos_ = static_cast<std::size_t>(offset - buffer_start_);
        } else {
            buffer_start_ = offset;
            buffer_.clear();
            pos_ = 0;
        }
        next_at_ = offset;
    }

    // The next record; false at the end of the stream. A record cut short
    // by the end of the stream is damage.
    bool next() {
        if (next_at_ >= stream_.size()) return false;
        ensure(4);
        type_ = le16(buffer_.data() + pos_);
        const std::size_t size = le16(buffer_.data() + pos_ + 2);
        if (next_at_ + 4 + size > stream_.size())
            throw DocumentError("the workbook stream ends within a record (type " + std::to_string(type_) + ")");
        // Every record read counts, also one read again from the buffer: a
        // sheet list may name one sheet a million times.
        read_ += 4 + size;
        if (read_ > max_read_)
            throw WorkSpentError("the sheets of the workbook are read again too often (over " +
                                 std::to_string(max_read_ >> 20) + " MB)");
        ensure(4 + size);
        data_ = std::string_view(buffer_.data() + pos_ + 4, size);
        offset_ = next_at_;
        pos_ += 4 + size;
        next_at_ += 4 + size;
        return true;
    }
    // The type of the record after the current one, or 0 at the end.
    std::uint16_t peek() {
        if (next_at_ + 4 > stream_.size()) return 0;
        ensure(4);
        return le16(buffer_.data() + pos_);
    }

    std::uint16_t type() const noexcept { return type_; }
    std::string_view data() const noexcept { return data_; }
    std::uint64_t offset() const noexcept { return offset_; }

private:
    // At least `n` bytes from pos_ in the buffer (the record is known to fit
    // in the stream for n > 4; for the header, checked here).
    void ensure(std::size_t n) {
        if (buffer_.size() - pos_ >= n) return;
        const std::uint64_t at = buffer_start_ + pos_;
        if (at + n > stream_.size()) throw DocumentError("the workbook stream ends within a record header");
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(std::max<std::size_t>(n, READ_AHEAD), stream_.size() - at));
        stream_.read_at(at, want, scratch_);
        buffer_.swap(scratch_);
        buffer_start_ = at;
        pos_ = 0;
    }

    const CompoundFile::Stream& stream_;
    const std::uint64_t max_read_;
    std::uint64_t read_ = 0;
    std::string buffer_;
    std::string scratch_;
    std::uint64_t buffer_start_ = 0;
    std::size_t pos_ = 0;
    std::uint64_t next_at_ = 0;
    std::uint16_t type_ = 0;
    std::string_view data_;
    std::uint64_t offset_ = 0;
};

// Bytes of one record and the CONTINUE records after it, read as one run
// that knows where each record starts: a string's characters that go on in
// the next record start there with a new flag byte.
class Continued {
public:
    explicit Continued(Records& records) : records_(records), data_(records.data()) {}

    std::size_t left() const noexcept { return data_.size() - pos_; }
    bool at_end() {
        while (pos_ == data_.size()) {
            if (records_.peek() != CONTINUE) return true;
            records_.next();
            data_ = records_.data();
            pos_ = 0;
        }
        return false;
    }
    // `n` bytes, across records.
    void bytes(std::size_t n, std::string* out) {
        while (n > 0) {
            if (at_end()) throw DocumentError("a string of the workbook ends before its last character");
            const std::size_t take = std::min(n, left());
            if (out) out->append(data_.substr(pos_, take));
            pos_ += take;
            n -= take;
        }
    }
    std::uint8_t u8() {
        char c;
        one(&c, 1);
        return static_cast<std::uint8_t>(c);
    }
    std::uint16_t u16() {
        char c[2];
        one(c, 2);
        return le16(c);
    }
    std::uint32_t u32() {
        char c[4];
        one(c, 4);
        return le32(c);
    }
    // `count` characters, 8-bit (Latin-1) or UTF-16 as `high` says at
    // first; each record they go on in starts with its own flag byte.
    void chars(std::size_t count, bool high, std::string& out) {
        char16_t pending = 0;
        while (count > 0) {
            if (pos_ == data_.size()) {
                if (records_.peek() != CONTINUE)
                    throw DocumentError("a string of the workbook ends before its last character");
                records_.next();
                data_ = records_.data();
                pos_ = 0;
                if (data_.empty()) continue;
                high = (static_cast<std::uint8_t>(data_[pos_++]) & 1) != 0;
                continue;
            }
            const std::size_t width = high ? 2 : 1;
            const std::size_t n = std::min(count, left() / width);
            if (n == 0) throw DocumentError("a string of the workbook is cut within a character");
            if (high)
                append_utf16(out, data_.data() + pos_, n, pending);
            else
                append_8bit(out, data_.substr(pos_, n), CodePage::latin1);
            pos_ += n * width;
            count -= n;
        }
        if (pending) append_utf8(out, 0xFFFD);
    }

private:
    void one(char* out, std::size_t n) {
        if (left() >= n) {
            std::memcpy(out, data_.data() + pos_, n);
            pos_ += n;
            return;
        }
        std::string tmp;
        bytes(n, &tmp);
        std::memcpy(out, tmp.data(), n);
    }

    Records& records_;
    std::string_view data_;
    std::size_t pos_ = 0;
};

// A BIFF8 string of the kinds that cells, formulas and the shared strings
// hold: a length of `length_bytes`, flags, then characters, rich-text runs and
// the phonetic data, which are skipped.
void read_unicode_string(Continued& in, std::size_t length_bytes, std::string& out) {
    const std::size_t count = length_bytes == 1 ? in.u8() : in.u16();
    const std::uint8_t flags = in.u8();
    const std::size_t runs = (flags & 0x08) ? in.u16() : 0;
    const std::size_t ext = (flags & 0x04) ? in.u32() : 0;
    in.chars(count, (flags & 0x01) != 0, out);
    in.bytes(runs * 4, nullptr);
    in.bytes(ext, nullptr);
}

// The same from a record's own bytes, without CONTINUE records; BIFF5 writes
// 8-bit text in the workbook's code page after a length alone.
std::string record_string(std::string_view rec, std::size_t at, std::size_t length_bytes, bool biff8, CodePage cp) {
    std::string out;
    if (rec.size() < at + length_bytes) throw DocumentError("a string of the workbook is cut short");
    const std::size_t count = length_bytes == 1 ? static_cast<std::uint8_t>(rec[at]) : le16(rec.data() + at);
    at += length_bytes;
    if (!biff8) {
        if (rec.size() < at + count) throw DocumentError("a string of the workbook is cut short");
        append_8bit(out, rec.substr(at, count), cp);
        return out;
    }
    if (rec.size() < at + 1) throw DocumentError("a string of the workbook is cut short");
    const std::uint8_t flags = static_cast<std::uint8_t>(rec[at++]);
    if (flags & 0x08) at += 2;
    if (flags & 0x04) at += 4;
    const std::size_t width = (flags & 0x01) ? 2 : 1;
    if (rec.size() < at || (rec.size() - at) / width < count)
        throw DocumentError("a string of the workbook is cut short");
    if (width == 2) {
        char16_t pending = 0;
        append_utf16(out, rec.data() + at, count, pending);
        if (pending) append_utf8(out, 0xFFFD);
    } else {
        append_8bit(out, rec.substr(at, count), CodePage::latin1);
    }
    return out;
}

// The shared strings, packed: each is decoded straight into the table.
class StringTable {
public:
    // The table's text, to append the next string to; end_string() closes it.
    std::string& text() noexcept { return text_; }
    void end_string() {
        const std::size_t from = ends_.empty() ? 0 : ends_.back();
        check_unit_text(0, text_.size() - from);
        if (text_.size() + ends_.size() * sizeof(std::size_t) > MAX_SHARED_STRINGS_BYTES)
            throw TooLargeError("the shared strings are too large (over " +
                                std::to_string(MAX_SHARED_STRINGS_BYTES >> 20) + " MB)");
        ends_.push_back(text_.size());
    }
    std::string_view at(std::size_t i) const {
        if (i >= ends_.size())
            throw DocumentError("shared string " + std::to_string(i) + " missing (table has " +
                                std::to_string(ends_.size()) + ")");
        const std::size_t from = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(text_).substr(from, ends_[i] - from);
    }

private:
    std::string text_;
    std::vector<std::size_t> ends_;
};

void read_sst(Records& records, StringTable& strings) {
    Continued in(records);
    if (in.left() < 8) throw DocumentError("the shared strings table is cut short");
    in.u32();
    // The count the table gives is not trusted: the strings end with its records.
    const std::uint32_t unique = in.u32();
    for (std::uint32_t i = 0; i < unique && !in.at_end(); ++i) {
        read_unicode_string(in, 2, strings.text());
        strings.end_string();
    }
}

struct SheetEntry {
    std::string name;
    std::uint32_t offset = 0;
    bool worksheet = true;
};

// A held text cell: text from the shared strings by index, or copied.
struct HeldCell {
    CellPos pos;
    std::uint32_t shared = UINT32_MAX;
    std::size_t at = 0, size = 0;  // in the copies
};

struct Comment {
    CellPos pos;
    std::string text;
};

// A sheet holds more text than it may hold for now: it is read again.
struct HoldFull {};

// The text cells and comments of one sheet, in the .xlsx reader's order.
// Comments come after the cells in the file, so a sheet is held until it
// has been read. One with more text than MAX_HELD_UNIT_BYTES is read again:
// first for its comments and its order (`check`), then, if in order, handed
// on as it is read (`stream`), else held whole up to MAX_SORTED_SHEET_BYTES
// and sorted.
class SheetHold {
public:
    enum class Mode { hold, check, stream };

    SheetHold(const StringTable& strings, Mode mode, std::size_t max_bytes, const std::string& sheet, UnitSink& sink)
        : strings_(strings), mode_(mode), max_bytes_(max_bytes), sheet_(sheet), sink_(sink) {}

    void shared(CellPos pos, std::uint32_t index) {
        const std::string_view text = strings_.at(index);  // a missing one is damage here, as at its place
        if (mode_ == Mode::stream) return stream(pos, text);
        push({pos, index, 0, 0}, 0);
    }
    void text(CellPos pos, std::string_view text) {
        if (text.empty()) return;
        if (mode_ == Mode::stream) return stream(pos, text);
        push({pos, UINT32_MAX, copies_.size(), text.size()}, text.size());
        if (mode_ == Mode::hold) copies_.append(text);
    }
    void comment(CellPos pos, std::string text) {
        if (mode_ == Mode::stream) return;  // known from the check
        comment_bytes_ += text.size() + sizeof(Comment);
        if (comment_bytes_ > MAX_SORTED_SHEET_BYTES) too_large();
        comments_.push_back({pos, std::move(text)});
    }
    // The sink said to stop while cells were handed on as read.
    bool stopped() const noexcept { return stopped_; }
    bool out_of_order() const noexcept { return out_of_order_; }
    bool streams() const noexcept { return mode_ == Mode::stream; }
    // The comments of a check, for the reading that hands the cells on.
    void take_comments(SheetHold& check) {
        comments_ = std::move(check.comments_);
        sort_comments();
    }

    // Hands on every cell and comment not handed on yet; returns the sink's answer.
    bool hand_on() {
        if (mode_ == Mode::check) return true;
        if (mode_ == Mode::stream) return !stopped_ && comments_before(CellPos{MAX_ROW + 1, 0});
        // Cells come in order from every writer met; only others are sorted.
        if (out_of_order_)
            std::stable_sort(cells_.begin(), cells_.end(),
                             [](const HeldCell& a, const HeldCell& b) { return a.pos < b.pos; });
        sort_comments();
        for (const HeldCell& c : cells_) {
            const std::string_view text =
                c.shared != UINT32_MAX ? strings_.at(c.shared) : std::string_view(copies_).substr(c.at, c.size);
            if (!comments_before(c.pos)) return false;
            if (!emit(c.pos, text, false)) return false;
            if (!comments_before(CellPos{c.pos.row, c.pos.col + 1})) return false;
        }
        return comments_before(CellPos{MAX_ROW + 1, 0});
    }

private:
    void push(const HeldCell& c, std::size_t copied) {
        if (!any_ || c.pos < last_) out_of_order_ = out_of_order_ || any_;
        any_ = true;
        last_ = c.pos;
        if (mode_ == Mode::check) return;
        bytes_ += sizeof(HeldCell) + copied;
        if (bytes_ > max_bytes_) {
            if (max_bytes_ < MAX_SORTED_SHEET_BYTES) throw HoldFull{};
            too_large();
        }
        cells_.push_back(c);
    }
    void stream(CellPos pos, std::string_view text) {
        if (stopped_) return;
        stopped_ = !(comments_before(pos) && emit(pos, text, false) && comments_before(CellPos{pos.row, pos.col + 1}));
    }
    void sort_comments() {
        std::stable_sort(comments_.begin(), comments_.end(),
                         [](const Comment& a, const Comment& b) { return a.pos < b.pos; });
    }
    bool comments_before(CellPos limit) {
        while (next_comment_ < comments_.size() && comments_[next_comment_].pos < limit) {
            const Comment& c = comments_[next_comment_++];
            if (!c.text.empty() && !emit(c.pos, c.text, true)) return false;
        }
        return true;
    }
    [[noreturn]] static void too_large() {
        throw TooLargeError("a sheet holds too much text to put in order (over " +
                            std::to_string(MAX_SORTED_SHEET_BYTES >> 20) + " MB)");
    }
    bool emit(CellPos pos, std::string_view text, bool comment) {
        label_.assign(sheet_);
        label_ += '!';
        append_cell_ref(label_, pos);
        if (comment) label_ += COMMENT_SUFFIX;
        return sink_.on_unit(TextUnit{label_, text});
    }

    const StringTable& strings_;
    const Mode mode_;
    const std::size_t max_bytes_;
    const std::string& sheet_;
    UnitSink& sink_;
    std::vector<HeldCell> cells_;
    bool any_ = false;
    bool out_of_order_ = false;
    bool stopped_ = false;
    CellPos last_;
    std::string copies_;
    std::vector<Comment> comments_;
    std::size_t next_comment_ = 0;
    std::size_t bytes_ = 0;
    std::size_t comment_bytes_ = 0;
    std::string label_;
};

CellPos cell_at(std::string_view rec) {
    if (rec.size() < 4) throw DocumentError("a cell record of the workbook is cut short");
    // Rows and columns count from 0 in the file.
    const CellPos pos{static_cast<std::uint32_t>(le16(rec.data())) + 1,
                      static_cast<std::uint32_t>(le16(rec.data() + 2)) + 1};
    if (pos.col > MAX_COLUMN) throw DocumentError("a cell of the workbook lies right of the last column");
    return pos;
}

// The text an error value shows, as a spreadsheet stores it for .xlsx.
std::string_view error_text(std::uint8_t code) {
    switch (code) {
        case 0x00: return "#NULL!";
        case 0x07: return "#DIV/0!";
        case 0x0F: return "#VALUE!";
        case 0x17: return "#REF!";
        case 0x1D: return "#NAME?";
        case 0x24: return "#NUM!";
        case 0x2A: return "#N/A";
        case 0x2B: return "#GETTING_DATA";
        default: return {};
    }
}

class Workbook {
public:
    Workbook(const CompoundFile::Stream& stream, const ReadRequest& request)
        : records_(stream, 3 * stream.size() + request.budget.inflated_bytes) {}

    // The globals: the sheet list, the shared strings, the code page.
    void read_globals() {
        if (!records_.next() || records_.type() != BOF || records_.data().size() < 4)
            throw DocumentError("the workbook stream does not start with a workbook");
        // The version in the first record, not the stream's name, says how text is stored.
        biff8_ = le16(records_.data().data()) == 0x0600;
        std::size_t listed_bytes = 0;
        while (records_.next()) {
            const std::string_view rec = records_.data();
            switch (records_.type()) {
                case FILEPASS:
                    throw UnreadableFile(
                        plain_reason(FailureKind::encrypted, "it cannot be opened without its password", "workbook"));
                case CODEPAGE:
                    if (rec.size() >= 2) code_page(le16(rec.data()));
                    break;
                case BOUNDSHEET: {
                    if (rec.size() < 7) throw DocumentError("a sheet entry of the workbook is cut short");
                    SheetEntry e;
                    e.offset = le32(rec.data());
                    // Worksheets only (dialog sheets share their type): charts,
                    // macro sheets and modules hold no cells to search.
                    e.worksheet = static_cast<std::uint8_t>(rec[5]) == 0;
                    e.name = record_string(rec, 6, 1, biff8_, code_page_);
                    listed_bytes += sizeof(SheetEntry) + e.name.size();
                    if (listed_bytes > MAX_MAIN_PART_BYTES) throw TooLargeError("the workbook lists too many sheets");
                    sheets_.push_back(std::move(e));
                    break;
                }
                case SST:
                    if (biff8_) read_sst(records_, strings_);
                    break;
                case EOF_: return;
                default: break;
            }
        }
        throw DocumentError("the workbook stream ends before its sheet list does");
    }

    // Returns the sink's answer.
    bool search(UnitSink& sink) {
        for (const SheetEntry& sheet : sheets_) {
            // A sheet may give no unit: the sink may stop us between sheets too.
            if (!sink.on_unit(PAUSE)) return false;
            if (!sheet.worksheet) continue;
            if (!search_sheet(sheet, sink)) return false;
        }
        return true;
    }

private:
    void code_page(std::uint16_t cp) {
        if (biff8_) return;  // BIFF8 text is Unicode whatever the record says
        switch (cp) {
            case 932: code_page_ = CodePage::cp932; break;
            case 1252:
            case 367:  // ASCII
                code_page_ = CodePage::cp1252;
                break;
            default:
                throw UnreadableFile(
                    plain_reason(FailureKind::unsupported,
                                 "its text is in code page " + std::to_string(cp) + ", which is not read", "workbook"));
        }
    }

    bool search_sheet(const SheetEntry& sheet, UnitSink& sink) {
        try {
            SheetHold hold(strings_, SheetHold::Mode::hold, MAX_HELD_UNIT_BYTES, sheet.name, sink);
            return read_sheet(sheet, sink, hold);
        } catch (const HoldFull&) {
        }
        // Too much text to hold for now: the comments and the order first.
        SheetHold check(strings_, SheetHold::Mode::check, 0, sheet.name, sink);
        try {
            if (!read_sheet(sheet, sink, check)) return false;
        } catch (const UnreadableFile&) {
            throw;
        } catch (...) {
            // A failure: the reading below meets it again at the same record.
        }
        if (!check.out_of_order()) {
            SheetHold stream(strings_, SheetHold::Mode::stream, 0, sheet.name, sink);
            stream.take_comments(check);
            return read_sheet(sheet, sink, stream);
        }
        SheetHold all(strings_, SheetHold::Mode::hold, MAX_SORTED_SHEET_BYTES, sheet.name, sink);
        return read_sheet(sheet, sink, all);
    }

    bool read_sheet(const SheetEntry& sheet, UnitSink& sink, SheetHold& hold) {
        records_.seek(sheet.offset);
        if (!records_.next() || records_.type() != BOF)
            throw DocumentError("sheet " + sheet.name + " has no cells where the workbook says");
        // Comments: the text of each text box by its drawing object's id, then
        // the note that ties an object to a cell.
        std::vector<std::pair<std::uint16_t, std::string>> boxes;
        std::vector<std::pair<CellPos, std::uint16_t>> notes;
        std::uint16_t last_obj = 0;
        bool formula_text = false;  // the last formula's result is in the STRING record after it
        CellPos formula_pos;
        unsigned depth = 1;  // charts inside a sheet bring their own BOF and EOF
        unsigned quiet = 0;
        bool whole = false;
        try {
            while (records_.next()) {
                if (++quiet == PAUSE_RECORDS) {
                    quiet = 0;
                    if (!sink.on_unit(PAUSE)) return false;
                }
                const std::uint16_t type = records_.type();
                const std::string_view rec = records_.data();
                if (type == BOF || type == 0x0409 || type == 0x0209) {
                    ++depth;
                    continue;
                }
                if (type == EOF_) {
                    if (--depth == 0) {
                        whole = true;
                        break;
                    }
                    continue;
                }
                if (depth > 1) continue;
                switch (type) {
                    case LABELSST:
                        if (rec.size() < 10) throw DocumentError("a cell record of the workbook is cut short");
                        hold.shared(cell_at(rec), le32(rec.data() + 6));
                        break;
                    case LABEL:
                    case RSTRING: hold.text(cell_at(rec), record_string(rec, 6, 2, biff8_, code_page_)); break;
                    case FORMULA:
                        formula_text = false;
                        if (rec.size() < 14) throw DocumentError("a formula record of the workbook is cut short");
                        if (static_cast<std::uint8_t>(rec[12]) == 0xFF && static_cast<std::uint8_t>(rec[13]) == 0xFF) {
                            const auto kind = static_cast<std::uint8_t>(rec[6]);
                            if (kind == 0) {
                                formula_text = true;
                                formula_pos = cell_at(rec);
                            } else if (kind == 2) {
                                hold.text(cell_at(rec), error_text(static_cast<std::uint8_t>(rec[8])));
                            }
                        }
                        break;
                    case STRING:
                        if (formula_text) {
                            formula_text = false;
                            std::string s;
                            if (biff8_) {
                                Continued in(records_);
                                read_unicode_string(in, 2, s);
                            } else {
                                s = record_string(rec, 0, 2, false, code_page_);
                            }
                            hold.text(formula_pos, s);
                        }
                        break;
                    case BOOLERR:
                        if (rec.size() >= 8 && rec[7] != 0)
                            hold.text(cell_at(rec), error_text(static_cast<std::uint8_t>(rec[6])));
                        break;
                    case OBJ:
                        // Its first part is the common one: kind, then id.
                        if (rec.size() >= 8 && le16(rec.data()) == 0x15) last_obj = le16(rec.data() + 6);
                        break;
                    case TXO: boxes.emplace_back(last_obj, read_text_box()); break;
                    case NOTE:
                        if (rec.size() < 8) break;
                        if (biff8_) {
                            notes.emplace_back(cell_at(rec), le16(rec.data() + 6));
                        } else {
                            read_biff5_note(rec, hold);
                        }
                        break;
                    default: break;
                }
                if (hold.stopped()) return false;
            }
        } catch (const HoldFull&) {
            throw;
        } catch (...) {
            // What was read before a failure stands, as in a .xlsx sheet;
            // a sheet handed on as read has handed it on already.
            if (!hold.streams()) hold.hand_on();
            throw;
        }
        for (const auto& [pos, id] : notes) {
            for (const auto& [box, text] : boxes) {
                if (box != id) continue;
                hold.comment(pos, text);
                break;
            }
        }
        if (!hold.hand_on()) return false;
        if (!whole) throw DocumentError("sheet " + sheet.name + " ends before its last record");
        return true;
    }

    // The text of a text box: the TXO record gives its length; the
    // characters follow in CONTINUE records, each with a flag byte, then the
    // formatting runs, skipped.
    std::string read_text_box() {
        const std::string_view rec = records_.data();
        std::string text;
        if (rec.size() < 14) return text;
        std::size_t count = le16(rec.data() + 10);
        if (count > MAX_UNIT_TEXT_BYTES) throw TooLargeError("a comment of the workbook is too large");
        while (count > 0 && records_.peek() == CONTINUE) {
            records_.next();
            const std::string_view part = records_.data();
            if (part.empty()) continue;
            const bool high = (static_cast<std::uint8_t>(part[0]) & 1) != 0;
            const std::size_t n = std::min(count, (part.size() - 1) / (high ? 2 : 1));
            if (high) {
                char16_t pending = 0;
                append_utf16(text, part.data() + 1, n, pending);
            } else {
                append_8bit(text, part.substr(1, n), CodePage::latin1);
            }
            count -= n;
        }
        // Line breaks are stored as CR; the .xlsx comment has LF.
        std::replace(text.begin(), text.end(), '\r', '\n');
        return text;
    }

    void read_biff5_note(std::string_view rec, SheetHold& hold) {
        const std::size_t count = le16(rec.data() + 4);
        std::string text;
        append_8bit(text, rec.substr(6, std::min(count, rec.size() - 6)), code_page_);
        // A longer note goes on in NOTE records of row 0xFFFF.
        while (records_.peek() == NOTE) {
            records_.next();
            const std::string_view more = records_.data();
            if (more.size() < 6 || le16(more.data()) != 0xFFFF) break;
            append_8bit(text, more.substr(6, std::min<std::size_t>(le16(more.data() + 4), more.size() - 6)),
                        code_page_);
        }
        std::replace(text.begin(), text.end(), '\r', '\n');
        hold.comment(cell_at(rec), std::move(text));
    }

    Records records_;
    bool biff8_ = true;
    CodePage code_page_ = CodePage::cp1252;
    std::vector<SheetEntry> sheets_;
    StringTable strings_;
};

// What a file named .xls is when it is no compound file.
enum class Other { text, package, old_binary, unknown };

Other what_else(const std::string& path) {
    OpenedFile opened = open_regular_file(path);
    if (!opened.file) return Other::unknown;
    char head[4096];
    const std::size_t n = std::fread(head, 1, sizeof head, opened.file.get());
    const std::string_view h(head, n);
    if (h.starts_with("PK\x03\x04")) return Other::package;
    // Excel 2 to 4 wrote the records without a container.
    if (n >= 4 &&
        (h.starts_with(std::string_view("\x09\x00", 2)) || h.starts_with("\x09\x02") || h.starts_with("\x09\x04")))
        return Other::old_binary;
    if (n > 0 && h.find('\0') == std::string_view::npos) return Other::text;
    return Other::unknown;
}

}  // namespace

void read_xls_units(const std::string& path, UnitSink& sink, const ReadRequest& request) {
    // Any failure ends this file's search with the units already handed over.
    try {
        std::unique_ptr<CompoundFile> file;
        try {
            file = std::make_unique<CompoundFile>(path);
        } catch (const CfbError& e) {
            if (e.reason != FailureKind::not_this_kind) throw;
            switch (what_else(path)) {
                // Many programs export HTML or CSV under this name; a newer
                // workbook renamed keeps its own reader.
                case Other::text: read_text_units(path, sink, request); return;
                case Other::package: read_xlsx_units(path, sink, request); return;
                case Other::old_binary:
                    throw UnreadableFile(plain_reason(FailureKind::unsupported,
                                                      "it was saved by a version of Excel older than Excel 95",
                                                      "workbook"));
                case Other::unknown: throw;
            }
        }
        const bool biff8 = file->contains("Workbook");
        if (!biff8 && !file->contains("Book")) {
            if (file->contains("EncryptionInfo"))
                throw UnreadableFile(
                    plain_reason(FailureKind::encrypted, "it cannot be opened without its password", "workbook"));
            throw CfbError("it holds no workbook", FailureKind::not_this_kind);
        }
        const CompoundFile::Stream stream = file->open(biff8 ? "Workbook" : "Book");
        Workbook book(stream, request);
        book.read_globals();
        book.search(sink);
    } catch (...) {
        report_unreadable(sink, path, "workbook search", "workbook");
    }
}

}  // namespace lumerith
