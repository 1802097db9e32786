// PowerPoint 97-2003 presentations: the same units as a .pptx gives. One unit
// per text-bearing shape of each slide, in the presentation's slide order,
// then the slide's notes page as one unit; after the last slide the comments
// of each slide that has any as one unit.
//
// The "PowerPoint Document" stream is a tree of records, each an 8-byte
// header (version and instance, type, length) and its body. The newest edit
// ("Current User" names it) leads through the chain of edits to the persist
// directory, which maps object ids to offsets; the document container lists
// the slides and notes pages by id. Records are read through a window of the
// stream, never the stream whole; every length is checked against its parent,
// every offset against the stream.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "formats/detail/cfb.h"
#include "formats/detail/little_endian.h"
#include "formats/detail/ooxml.h"
#include "formats/readers.h"
#include "formats/unreadable.h"

namespace lumerith {

namespace {
constexpr std::string_view KIND = "presentation";
constexpr std::string_view COMMENTS_LABEL = "コメント";

// Record types.
enum : std::uint16_t {
    DOCUMENT = 0x03E8,
    SLIDE = 0x03EE,
    SLIDE_ATOM = 0x03EF,
    NOTES = 0x03F0,
    SLIDE_PERSIST_ATOM = 0x03F3,
    DRAWING = 0x040C,
    OUTLINE_TEXT_REF = 0x0F9E,
    TEXT_HEADER = 0x0F9F,
    TEXT_CHARS = 0x0FA0,
    TEXT_BYTES = 0x0FA8,
    CSTRING = 0x0FBA,
    SLIDE_LIST_WITH_TEXT = 0x0FF0,
    USER_EDIT = 0x0FF5,
    CURRENT_USER = 0x0FF6,
    PROG_TAGS = 0x1388,
    PROG_BINARY_TAG = 0x138A,
    PROG_BINARY_DATA = 0x138B,
    PERSIST_DIRECTORY = 0x1772,
    COMMENT = 0x2EE0,
    CRYPT_SESSION = 0x2F14,
    ART_DG = 0xF002,
    ART_SPGR = 0xF003,
    ART_SP = 0xF004,
    ART_FOPT = 0xF00B,
    ART_CLIENT_TEXTBOX = 0xF00D,
    SLIDE_NUMBER_FIELD = 0x0FD8,
    ART_TERTIARY_FOPT = 0xF122,
};

// SlideListWithText instances.
constexpr unsigned SLIDE_LIST = 0;
constexpr unsigned NOTES_LIST = 2;

constexpr std::uint32_t PLAIN_TOKEN = 0xE391C05F;
constexpr std::uint32_t ENCRYPTED_TOKEN = 0xF3D1C4DF;
// The group shape property that marks a group as a table.
constexpr std::uint16_t TABLE_PROPERTIES = 0x039F;
// A chain of edits longer than this is no presentation's either: each save
// without compaction adds one.
constexpr std::size_t MAX_EDITS = 65536;

[[noreturn]] void damaged(const std::string& detail) {
    throw UnreadableFile(plain_reason(FailureKind::damaged, detail, KIND));
}

[[noreturn]] void encrypted() {
    throw UnreadableFile(plain_reason(FailureKind::encrypted, "it cannot be opened without its password", KIND));
}

struct Record {
    std::uint64_t offset = 0;  // of the header
    unsigned version = 0;
    unsigned instance = 0;
    std::uint16_t type = 0;
    std::uint32_t length = 0;

    std::uint64_t body() const { return offset + 8; }
    std::uint64_t end() const { return offset + 8 + length; }
    bool is_container() const { return version == 0xF; }
};

// The stream read through a window of WINDOW bytes: headers and small bodies
// come from it, larger bodies are read on their own.
class RecordStream {
public:
    // Slides are a few kilobytes: a jump to another costs a window's read.
    static constexpr std::size_t WINDOW = 16 * 1024;

    // `budget`: the bytes it may read beyond a few readings of the whole
    // stream. Real presentations read their records once or twice; many
    // slides pointing at one large slide read it again for each.
    RecordStream(const CompoundFile::Stream& stream, std::uint64_t budget)
        : stream_(stream), allowed_(stream.size() * 4 + budget) {}

    std::uint64_t size() const { return stream_.size(); }

    // The record whose header starts at `offset`, which must end by `limit`.
    Record header(std::uint64_t offset, std::uint64_t limit) {
        if (offset > limit || limit - offset < 8 || limit > size())
            damaged("a record of its PowerPoint Document stream passes the end of the record that holds it");
        const std::string_view h = bytes(offset, 8);
        Record r;
        r.offset = offset;
        r.version = le16(h, 0) & 0xF;
        r.instance = le16(h, 0) >> 4;
        r.type = le16(h, 2);
        r.length = le32(h, 4);
        if (r.length > limit - offset - 8)
            damaged("a record of its PowerPoint Document stream is longer than the record that holds it");
        return r;
    }

    // The record at `offset` of the stream, which must be of `type`.
    Record object(std::uint64_t offset, std::uint16_t type, const char* what) {
        if (offset >= size()) damaged(std::string("its ") + what + " lies past the end of its stream");
        const Record r = header(offset, size());
        if (r.type != type) damaged(std::string("its ") + what + " is missing");
        return r;
    }

    // `n` bytes at `offset`; valid until the next call.
    std::string_view bytes(std::uint64_t offset, std::size_t n) {
        if (offset < window_at_ || offset + n > window_at_ + window_.size()) {
            if (n > WINDOW) {
                spend(n);
                stream_.read_at(offset, n, large_);
                return large_;
            }
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(WINDOW, size() - std::min(offset, size())));
            if (take < n) damaged("a record passes the end of its PowerPoint Document stream");
            spend(take);
            stream_.read_at(offset, take, window_);
            window_at_ = offset;
        }
        return std::string_view(window_).substr(static_cast<std::size_t>(offset - window_at_), n);
    }

    std::string_view body(const Record& r) { return bytes(r.body(), r.length); }

private:
    void spend(std::uint64_t n) {
        read_ += n;
        if (read_ > allowed_) throw WorkSpentError("the presentation refers to its slides more often than can be read");
    }

    const CompoundFile::Stream& stream_;
    std::uint64_t allowed_;
    std::uint64_t read_ = 0;
    std::string window_;
    std::uint64_t window_at_ = 0;
    std::string large_;
};

// The children of a container, one after the other.
class Children {
public:
    Children(RecordStream& s, const Record& parent) : s_(s), at_(parent.body()), end_(parent.end()) {}
    bool next(Record& r) {
        if (at_ >= end_) return false;
        r = s_.header(at_, end_);
        at_ = r.end();
        return true;
    }

private:
    RecordStream& s_;
    std::uint64_t at_;
    std::uint64_t end_;
};

void append_utf8(std::string& out, std::uint32_t c) {
    char b[4];
    std::size_t n = 0;
    if (c < 0x80) {
        b[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
        b[n++] = static_cast<char>(0xC0 | (c >> 6));
        b[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        b[n++] = static_cast<char>(0xE0 | (c >> 12));
        b[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        b[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        b[n++] = static_cast<char>(0xF0 | (c >> 18));
        b[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        b[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        b[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    append_unit_text(out, std::string_view(b, n));
}

// A paragraph end (CR) and a line break within one (VT) read as a line feed,
// as a .pptx's paragraphs and line breaks do.
std::uint32_t line_ends(std::uint32_t c) { return c == '\r' || c == 0x0B ? '\n' : c; }

// Appends the text of a TextCharsAtom (UTF-16LE) or TextBytesAtom (the low
// byte of each UTF-16 unit, so U+0000 to U+00FF).
void append_text_atom(std::string& out, std::string_view body, bool chars) {
    check_unit_text(out.size(), chars ? body.size() / 2 : body.size());
    if (!chars) {
        for (const char ch : body) append_utf8(out, line_ends(static_cast<unsigned char>(ch)));
        return;
    }
    for (std::size_t i = 0; i + 1 < body.size(); i += 2) {
        std::uint32_t c = le16(body, i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < body.size()) {
            const std::uint32_t low = le16(body, i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
        append_utf8(out, line_ends(c));
    }
}

// One entry of a slide or notes list: the object's id, and the stretch of the
// list after its SlidePersistAtom that holds the text kept in the list.
struct ListEntry {
    std::uint32_t persist_id = 0;
    std::uint32_t slide_id = 0;
    std::uint64_t text_begin = 0;
    std::uint64_t text_end = 0;
};

struct Presentation {
    std::vector<ListEntry> slides;
    std::unordered_map<std::uint32_t, ListEntry> notes;  // by the notes' slide id
    std::unordered_map<std::uint32_t, std::uint32_t> persist;
};

// The persist directory, newest edit first: an id an older edit also names
// keeps the newer offset.
std::uint32_t read_edits(RecordStream& s, std::uint32_t first_edit, Presentation& p) {
    std::unordered_set<std::uint32_t> seen;
    std::uint32_t doc_ref = 0;
    std::uint32_t at = first_edit;
    bool newest = true;
    while (true) {
        if (!seen.insert(at).second || seen.size() > MAX_EDITS) damaged("its chain of edits loops");
        const Record edit = s.object(at, USER_EDIT, "last edit");
        if (edit.length < 28) damaged("its last edit is cut short");
        const std::string_view e = s.body(edit);
        // Only an encrypted document names its encryption session.
        if (edit.length >= 32 && le32(e, 28) != 0) encrypted();
        const std::uint32_t previous = le32(e, 8);
        const std::uint32_t directory_at = le32(e, 12);
        if (newest) doc_ref = le32(e, 16);
        newest = false;

        const Record dir = s.object(directory_at, PERSIST_DIRECTORY, "persist directory");
        std::uint64_t pos = dir.body();
        while (pos < dir.end()) {
            if (dir.end() - pos < 4) damaged("its persist directory is cut short");
            const std::uint32_t entry = le32(s.bytes(pos, 4), 0);
            pos += 4;
            const std::uint32_t id = entry & 0xFFFFF;
            const std::uint32_t count = entry >> 20;
            if ((dir.end() - pos) / 4 < count) damaged("its persist directory is cut short");
            for (std::uint32_t i = 0; i < count; ++i, pos += 4) p.persist.try_emplace(id + i, le32(s.bytes(pos, 4), 0));
        }
        if (previous == 0) return doc_ref;
        at = previous;
    }
}

// The entries of one SlideListWithText: a SlidePersistAtom each, and the
// records after it up to the next.
std::vector<ListEntry> read_list(RecordStream& s, const Record& list) {
    std::vector<ListEntry> entries;
    Children children(s, list);
    Record r;
    while (children.next(r)) {
        if (r.type == SLIDE_PERSIST_ATOM) {
            if (r.length < 16) damaged("an entry of its slide list is cut short");
            const std::string_view b = s.body(r);
            if ((entries.size() + 1) * sizeof(ListEntry) > MAX_MAIN_PART_BYTES)
                throw TooLargeError("its list of slides is too long to hold");
            entries.push_back({le32(b, 0), le32(b, 12), r.end(), r.end()});
        } else if (!entries.empty()) {
            entries.back().text_end = r.end();
        }
    }
    return entries;
}

std::uint32_t offset_of(const Presentation& p, std::uint32_t id, std::string_view what) {
    const auto it = p.persist.find(id);
    if (it == p.persist.end()) damaged("its " + std::string(what) + " is missing from its persist directory");
    return it->second;
}

Presentation read_presentation(const CompoundFile& file, RecordStream& s) {
    const CompoundFile::Stream current = file.open("Current User");
    if (current.size() < 20) damaged("its Current User stream is damaged");
    const std::string user = current.read_at(0, 20);
    if (le16(user, 2) != CURRENT_USER) damaged("its Current User stream is damaged");
    const std::uint32_t token = le32(user, 12);
    if (token == ENCRYPTED_TOKEN) encrypted();
    if (token != PLAIN_TOKEN) damaged("its Current User stream is damaged");

    Presentation p;
    const std::uint32_t doc_ref = read_edits(s, le32(user, 16), p);
    const Record doc = s.object(offset_of(p, doc_ref, "document"), DOCUMENT, "document");
    Children children(s, doc);
    Record r;
    bool slides_seen = false;
    while (children.next(r)) {
        if (r.type == CRYPT_SESSION) encrypted();
        if (r.type != SLIDE_LIST_WITH_TEXT) continue;
        if (r.instance == SLIDE_LIST && !slides_seen) {
            p.slides = read_list(s, r);
            slides_seen = true;
        } else if (r.instance == NOTES_LIST) {
            for (const ListEntry& e : read_list(s, r)) p.notes.try_emplace(e.slide_id, e);
        }
    }
    return p;
}

// The text kept in the list for the `index`-th text of its slide.
std::string list_text(RecordStream& s, const ListEntry& entry, std::uint32_t index) {
    std::string text;
    std::uint64_t at = entry.text_begin;
    std::uint32_t headers = 0;
    while (at < entry.text_end) {
        const Record r = s.header(at, entry.text_end);
        at = r.end();
        if (r.type == TEXT_HEADER) {
            if (headers++ > index) break;
        } else if (headers == index + 1 && (r.type == TEXT_CHARS || r.type == TEXT_BYTES)) {
            append_text_atom(text, s.body(r), r.type == TEXT_CHARS);
        }
    }
    return text;
}

// A shape's text, and whether it has a text body at all.
struct ShapeText {
    std::string text;
    bool has_body = false;
};

// The text of one text box's atoms as UTF-16 units, in order.
struct BoxText {
    std::u16string units;
    std::vector<std::uint32_t> slide_numbers;  // where a slide number field stands

    void add(std::string_view body, bool chars) {
        check_unit_text(units.size() * 2, chars ? body.size() : body.size() * 2);
        if (chars) {
            for (std::size_t i = 0; i + 1 < body.size(); i += 2) units += static_cast<char16_t>(le16(body, i));
        } else {
            for (const char ch : body) units += static_cast<char16_t>(static_cast<unsigned char>(ch));
        }
    }

    // In UTF-8; each slide number field (a '*' in the text) reads as
    // `number`, as a .pptx keeps the number the field showed.
    void append_to(std::string& out, long long number) {
        std::sort(slide_numbers.begin(), slide_numbers.end());
        const std::string digits = std::to_string(number);
        std::size_t next = 0;
        std::size_t from = 0;
        for (std::size_t i = 0; i <= units.size(); ++i) {
            while (next < slide_numbers.size() && slide_numbers[next] < i) ++next;
            const bool field =
                i < units.size() && next < slide_numbers.size() && slide_numbers[next] == i && units[i] == u'*';
            if (i < units.size() && !field) continue;
            append_text_atom(out, std::string_view(reinterpret_cast<const char*>(units.data() + from), (i - from) * 2),
                             true);
            if (field) append_unit_text(out, digits);
            from = i + 1;
        }
    }
};

ShapeText shape_text(RecordStream& s, const Record& shape, const ListEntry* entry, long long number) {
    ShapeText out;
    Children children(s, shape);
    Record r;
    while (children.next(r)) {
        if (r.type != ART_CLIENT_TEXTBOX || out.has_body) continue;
        out.has_body = true;
        Children box(s, r);
        Record t;
        BoxText text;
        while (box.next(t)) {
            if (t.type == TEXT_CHARS || t.type == TEXT_BYTES) {
                text.add(s.body(t), t.type == TEXT_CHARS);
            } else if (t.type == SLIDE_NUMBER_FIELD && t.length >= 4) {
                text.slide_numbers.push_back(le32(s.body(t), 0));
            } else if (t.type == OUTLINE_TEXT_REF && t.length >= 4 && entry) {
                text.append_to(out.text, number);
                text = {};
                append_unit_text(out.text, list_text(s, *entry, le32(s.body(t), 0)));
            }
        }
        text.append_to(out.text, number);
    }
    return out;
}

// Whether the group whose own shape is `shape` is a table.
bool is_table(RecordStream& s, const Record& shape) {
    Children children(s, shape);
    Record r;
    while (children.next(r)) {
        if (r.type != ART_FOPT && r.type != ART_TERTIARY_FOPT) continue;
        const std::string_view b = s.body(r);
        for (std::size_t i = 0; i < r.instance && (i + 1) * 6 <= b.size(); ++i)
            if ((le16(b, i * 6) & 0x3FFF) == TABLE_PROPERTIES) return true;
    }
    return false;
}

// When the group is a table, its cells' texts joined by "\n", in the order
// they are stored (row by row).
std::optional<std::string> table_text(RecordStream& s, const Record& group, const ListEntry* entry, long long number) {
    Children children(s, group);
    Record r;
    if (!children.next(r) || r.type != ART_SP || !is_table(s, r)) return std::nullopt;
    std::string text;
    bool first = true;
    while (children.next(r)) {
        if (r.type != ART_SP) continue;
        if (!first) append_unit_text(text, "\n");
        first = false;
        append_unit_text(text, shape_text(s, r, entry, number).text);
    }
    return text;
}

// Calls on_shape(text, has_body), which answers whether to go on, for each
// shape of the drawing's shape tree in order, groups flattened depth first; a
// table (a group so marked) is one shape, its cells joined by "\n". Returns
// false when on_shape said to stop.
template <class OnShape>
bool read_shapes(RecordStream& s, const Record& holder, const ListEntry* entry, long long number, OnShape&& on_shape) {
    Record drawing;
    bool found = false;
    {
        Children children(s, holder);
        Record r;
        while (!found && children.next(r))
            if (r.type == DRAWING) found = true, drawing = r;
    }
    if (!found) return true;
    Record dg;
    found = false;
    {
        Children children(s, drawing);
        Record r;
        while (!found && children.next(r))
            if (r.type == ART_DG) found = true, dg = r;
    }
    if (!found) return true;
    Record tree;
    found = false;
    {
        Children children(s, dg);
        Record r;
        while (!found && children.next(r))
            if (r.type == ART_SPGR) found = true, tree = r;
    }
    if (!found) return true;

    // Depth first without recursion: each level keeps where its next child is.
    struct Level {
        std::uint64_t at;
        std::uint64_t end;
        bool first = true;  // the next child is the group's own shape
    };
    std::vector<Level> levels{{tree.body(), tree.end()}};
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.at >= level.end) {
            levels.pop_back();
            continue;
        }
        const Record r = s.header(level.at, level.end);
        level.at = r.end();
        const bool own_shape = level.first;
        level.first = false;
        if (r.type == ART_SPGR) {
            if (const std::optional<std::string> cells = table_text(s, r, entry, number)) {
                if (!on_shape(*cells, true)) return false;
                continue;
            }
            if (levels.size() * sizeof(Level) >= MAX_OPEN_ELEMENTS_BYTES)
                throw TooLargeError("its groups of shapes nest too deeply");
            levels.push_back({r.body(), r.end()});
            continue;
        }
        if (r.type != ART_SP || own_shape) continue;
        const ShapeText shape = shape_text(s, r, entry, number);
        if (!on_shape(shape.text, shape.has_body)) return false;
    }
    return true;
}

// The notes text of a slide: the text of each shape that has a text body,
// and a line feed after each; empty when the slide has no notes page. A notes
// page that cannot be found or read gives no text, unless it is too large.
std::string notes_text(RecordStream& s, const Presentation& p, const Record& slide, long long number) {
    std::string text;
    try {
        Children children(s, slide);
        Record r;
        std::uint32_t notes_id = 0;
        while (children.next(r))
            if (r.type == SLIDE_ATOM && r.length >= 20) notes_id = le32(s.body(r), 16);
        if (notes_id == 0) return text;
        const auto it = p.notes.find(notes_id);
        if (it == p.notes.end()) return text;
        const Record notes = s.object(offset_of(p, it->second.persist_id, "notes page"), NOTES, "notes page");
        read_shapes(s, notes, &it->second, number, [&](const std::string& shape, bool has_body) {
            if (!has_body) return true;
            append_unit_text(text, shape);
            append_unit_text(text, "\n");
            return true;
        });
    } catch (const TooLargeError&) {
        throw;
    } catch (...) {
        if (transient_current()) throw;
        text.clear();
    }
    return text;
}

// The comments of a slide, kept in its binary tags: each comment's text on a
// line of its own. Empty when it has none.
std::string comments_text(RecordStream& s, const Record& slide) {
    std::string text;
    Children children(s, slide);
    Record tags;
    while (children.next(tags)) {
        if (tags.type != PROG_TAGS || !tags.is_container()) continue;
        Children tag_list(s, tags);
        Record tag;
        while (tag_list.next(tag)) {
            if (tag.type != PROG_BINARY_TAG || !tag.is_container()) continue;
            Children parts(s, tag);
            Record part;
            while (parts.next(part)) {
                if (part.type != PROG_BINARY_DATA) continue;
                Children records(s, part);
                Record comment;
                while (records.next(comment)) {
                    if (comment.type != COMMENT || !comment.is_container()) continue;
                    Children fields(s, comment);
                    Record field;
                    while (fields.next(field)) {
                        if (field.type != CSTRING || field.instance != 1) continue;
                        append_unit_text(text, "\n");
                        append_text_atom(text, s.body(field), true);
                    }
                }
            }
        }
    }
    return text;
}

// Returns whether to go on: false when the sink said to stop. `commented`
// gets the offsets of the slides, in order.
bool read_slides(RecordStream& s, const Presentation& p, UnitSink& sink, std::vector<std::uint32_t>& slides) {
    std::string label;
    std::string notes_label;
    long long number = 0;
    for (const ListEntry& entry : p.slides) {
        ++number;
        label.assign("スライド");
        label += std::to_string(number);
        const std::uint32_t at = offset_of(p, entry.persist_id, "slide " + std::to_string(number));
        const Record slide = s.object(at, SLIDE, ("slide " + std::to_string(number)).c_str());
        slides.push_back(at);

        const bool go_on = read_part_whole(sink, [&](UnitSink& to) {
            return read_shapes(s, slide, &entry, number, [&](const std::string& text, bool) {
                return text.empty() || to.on_unit({label, text});
            });
        });
        if (!go_on) return false;

        const std::string notes = notes_text(s, p, slide, number);
        if (!notes.empty()) {
            notes_label = label + " ノート";
            if (!sink.on_unit({notes_label, notes})) return false;
        }
        // A slide may give no unit: the sink may stop us here too.
        if (!sink.on_unit(PAUSE)) return false;
    }
    return true;
}

// Each slide's comments as one unit, in slide order. A slide whose comments
// cannot be read is passed over; comments too large to hold make the file
// unreadable.
void read_comments(RecordStream& s, const std::vector<std::uint32_t>& slides, UnitSink& sink) {
    for (const std::uint32_t at : slides) {
        std::string text;
        try {
            text = comments_text(s, s.object(at, SLIDE, "slide"));
        } catch (const TooLargeError&) {
            throw;
        } catch (...) {
            if (transient_current()) throw;
            continue;
        }
        if (!text.empty() && !sink.on_unit({COMMENTS_LABEL, text})) return;
    }
}

void read_presentation_units(const std::string& path, UnitSink& sink, const ReadRequest& request) {
    const CompoundFile file(path);
    if (!file.contains("PowerPoint Document"))
        throw UnreadableFile(plain_reason(FailureKind::not_this_kind, "it holds no PowerPoint Document stream", KIND));
    if (!file.contains("Current User")) damaged("its Current User stream is missing");
    const CompoundFile::Stream stream = file.open("PowerPoint Document");
    RecordStream s(stream, request.budget.inflated_bytes);
    const Presentation p = read_presentation(file, s);
    std::vector<std::uint32_t> slides;
    if (!read_slides(s, p, sink, slides)) return;
    read_comments(s, slides, sink);
}
}  // namespace

void read_ppt_units(const std::string& path, UnitSink& sink, const ReadRequest& request) {
    try {
        read_presentation_units(path, sink, request);
    } catch (...) {
        report_unreadable(sink, path, "PowerPoint presentation search", KIND);
    }
}

}  // namespace lumerith
