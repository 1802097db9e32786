// The layer that the Office readers (.docx, .xlsx, .pptx) share: find the main
// part through the package relationships, stream a part through the XML
// scanner, turn a raw comments part into searchable text, and hold back the
// units of a part until the whole part has been read.
//
// Element names are compared by their local name only ("w:p" and "p" are both
// "p"): documents in the wild use other prefixes than the usual ones, and the
// readers never need two namespaces' elements of the same local name apart.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "formats/detail/sheet_scanner.h"
#include "formats/detail/xml_scanner.h"
#include "formats/detail/zip_archive.h"
#include "formats/limits.h"
#include "formats/units.h"

namespace lumerith {

// The file is an archive but not the document its extension promises, or one
// of its parts is damaged. The message says what, to follow "the file is
// damaged: ".
struct DocumentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Transitional and strict spellings of the relationships namespace (r:id, r:embed).
bool is_relationships_namespace(std::string_view uri) noexcept;

// Hands one event to `on_event(scanner, event)`, which answers whether to go
// on; one that returns nothing always goes on.
template <class OnEvent, class Scanner>
bool hand_event(OnEvent& on_event, const Scanner& scanner, XmlScanner::Event e) {
    if constexpr (std::is_void_v<decltype(on_event(scanner, e))>) {
        on_event(scanner, e);
        return true;
    } else {
        return static_cast<bool>(on_event(scanner, e));
    }
}

// Whether a scanner's done leaves the part to the general scanner; the
// general one reads every part it is given.
inline bool left_to_general(const XmlScanner&) { return false; }
inline bool left_to_general(const SheetScanner& scanner) { return scanner.left_to_general(); }

// Takes the events a scanner has ready; false once a handler said to stop or
// the lean scanner left the part to the general one.
template <class Scanner, class OnEvent>
bool drain_events(Scanner& scanner, OnEvent& on_event) {
    for (;;) {
        const XmlScanner::Event e = scanner.next();
        // One test per event on the way to the handler, as this loop is hot.
        if (e == XmlScanner::Event::need_more || e == XmlScanner::Event::done)
            return e == XmlScanner::Event::need_more || !left_to_general(scanner);
        if (!hand_event(on_event, scanner, e)) return false;
    }
}

// Feeds one part through a scanner chunk by chunk, handing every event to
// `on_event(scanner, event)`, until the part ends (true) or the handler
// answers false (false). `use` and `max_bytes` go to ZipArchive::read_chunks.
// Malformed XML throws DocumentError, an XML limit TooLargeError, naming the part.
template <class OnEvent>
bool scan_part(const ZipArchive& zip, const std::string& part, OnEvent&& on_event,
               ZipArchive::Use use = ZipArchive::Use::streamed, std::size_t max_bytes = ZipArchive::NO_LIMIT) {
    XmlScanner scanner;
    try {
        const bool whole = zip.read_chunks(
            part,
            [&](std::string_view chunk) {
                scanner.feed(chunk);
                return drain_events(scanner, on_event);
            },
            max_bytes, use);
        if (!whole) return false;
        scanner.finish();
        return drain_events(scanner, on_event);
    } catch (const XmlError& e) {
        throw DocumentError("the part " + part + " is not valid XML (" + e.what() + ")");
    } catch (const XmlLimitError& e) {
        throw TooLargeError("the part " + part + " is too large: " + e.what());
    }
}

// How one reading of a part ended: read to its end, stopped because a
// handler or a sink said so, or left by the lean scanner to the general one
// (an answer, not a failure: the caller reads the part again).
enum class PartRead : std::uint8_t { whole, stopped, left_to_general };

// Feeds one part through the lean scanner, as scan_part does through the
// general one. Reading stops where the lean scanner leaves the part.
template <class OnEvent>
PartRead scan_lean_part(const ZipArchive& zip, const std::string& part, OnEvent&& on_event,
                        ZipArchive::Use use = ZipArchive::Use::streamed) {
    SheetScanner scanner;
    bool whole = zip.read_chunks(
        part,
        [&](std::string_view chunk) {
            scanner.feed(chunk);
            return drain_events(scanner, on_event);
        },
        ZipArchive::NO_LIMIT, use);
    if (whole) {
        scanner.finish();
        whole = drain_events(scanner, on_event);
    }
    if (scanner.left_to_general()) return PartRead::left_to_general;
    return whole ? PartRead::whole : PartRead::stopped;
}

// For the checks that the lean scanner reads a part as the general one does.
// Feeds `part` in chunks of `chunk` bytes to the lean scanner or the general
// one, handing every event to `walker`, and notes how the reading ended.
template <class Walker, class Read>
void check_part(std::string_view part, std::size_t chunk, bool lean, Walker& walker, Read& out) {
    auto run = [&](auto& scanner) {
        auto on_event = [&](const auto& s, XmlScanner::Event e) { return walker.on_event(s, e); };
        const std::size_t step = std::max<std::size_t>(chunk, 1);
        for (std::size_t at = 0; at < part.size(); at += step) {
            scanner.feed(part.substr(at, step));
            if (!drain_events(scanner, on_event)) return;
        }
        scanner.finish();
        drain_events(scanner, on_event);
    };
    try {
        if (lean) {
            SheetScanner scanner;
            run(scanner);
            out.left_to_general = scanner.left_to_general();
        } else {
            XmlScanner scanner;
            run(scanner);
        }
    } catch (const XmlError& e) {
        out.error = std::string("XML: ") + e.what();
    } catch (const std::exception& e) {
        out.error = e.what();
    }
}

// A stack with one small entry per open XML element. Popping keeps the storage,
// so a part of millions of elements costs no allocation per element.
template <class T>
class LevelStack {
public:
    void push(const T& value) {
        if (size_ == items_.size()) [[unlikely]]
            grow();
        items_[size_++] = value;
    }
    void pop() { --size_; }
    T& back() { return items_[size_ - 1]; }
    const T& back() const { return items_[size_ - 1]; }
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }

private:
    [[gnu::noinline]] void grow() { items_.resize(items_.size() * 2 + 16); }

    std::vector<T> items_;
    std::size_t size_ = 0;
};

// The package's main part (word/document.xml, xl/workbook.xml,
// ppt/presentation.xml) through the officeDocument relationship of the package
// relationships; `fallback` when the package names none. Throws when the
// package relationships are damaged.
std::string main_document_part(const ZipArchive& zip, std::string_view fallback);

// Appends to a unit's text, refusing to let it pass MAX_UNIT_TEXT_BYTES.
void append_unit_text(std::string& text, std::string_view piece);
// The same refusal, for a unit's text of `size` bytes held elsewhere that
// `more` bytes are to be added to.
void check_unit_text(std::size_t size, std::size_t more);

// A raw comments part as one searchable text, built as the bytes arrive: bytes
// that are not valid UTF-8 dropped, then every stretch from "<" to the next ">"
// that holds at least one character in between (line breaks included) deleted.
// "<>" and a "<" with no ">" after it stay; everything else, entity references
// included, stays as written. No XML parsing, so a damaged part still reads.
//
// With `Readings::dropped`, what stands between a start tag of local name "rt"
// and its end tag (a Word ruby's reading, written above its base text) goes
// too, so a word with a reading reads as it shows on the line. An "rt" that is
// never closed keeps its text.
class CommentText {
public:
    enum class Readings : std::uint8_t { kept, dropped };

    explicit CommentText(Readings readings = Readings::kept) : drop_readings_(readings == Readings::dropped) {}
    void feed(std::string_view bytes);
    // The text; call once, after the last feed.
    std::string finish();

private:
    void take_valid(std::string_view valid);
    // Where text_ is cut back to once the tag at tag_start_ has ended.
    std::size_t cut_for_tag();

    std::string pending_;  // the last bytes of a chunk that may start a UTF-8 sequence
    std::string text_;
    std::size_t tag_start_ = std::string::npos;  // where an open "<" stands in text_
    bool drop_readings_;
    std::size_t reading_depth_ = 0;  // "rt" elements open
    std::size_t reading_start_ = 0;  // where the outermost open one began in text_
};

// Reads a comments part as CommentText; TooLargeError past MAX_COMMENT_PART_BYTES.
std::string read_comment_part(const ZipArchive& zip, std::string_view name,
                              CommentText::Readings readings = CommentText::Readings::kept);

// Holds the units of one part and hands them on once the whole part has been
// read: a part that fails part way gives none of its units. Says to stop once
// holding more would pass MAX_HELD_UNIT_BYTES.
class HeldUnits final : public UnitSink {
public:
    bool on_unit(const TextUnit& unit) override;
    // Returns the sink's last answer.
    bool hand_on(UnitSink& sink) const;

private:
    std::vector<std::pair<std::string, std::string>> units_;
    std::size_t bytes_ = 0;
};

// A sink that drops every unit: a first reading that only checks a part.
class DroppedUnits final : public UnitSink {
public:
    bool on_unit(const TextUnit&) override { return true; }
};

// Runs `read(sink)`, which streams the units of one part and answers how the
// reading ended (PartRead), so that `sink` gets them only when the whole part
// reads without failure. A part whose units are too many to hold is read
// twice: checked whole first, then handed on as read. A part the lean scanner
// leaves is left in the holding or the checking reading, before `sink` has
// any of its units: the answer is then left_to_general. Otherwise whole, or
// stopped when `sink` said to stop.
template <class Read>
PartRead read_lean_part_whole(UnitSink& sink, Read&& read) {
    HeldUnits held;
    // Only the bound of what is held stops the first reading early.
    const PartRead first = read(static_cast<UnitSink&>(held));
    if (first == PartRead::whole) return held.hand_on(sink) ? PartRead::whole : PartRead::stopped;
    if (first == PartRead::left_to_general) return first;
    DroppedUnits check;
    if (read(static_cast<UnitSink&>(check)) == PartRead::left_to_general) return PartRead::left_to_general;
    return read(sink);
}

// The same for a `read` through the general scanner, which answers whether it
// read to the part's end. Returns whether to go on: false when `sink` said to
// stop.
template <class Read>
bool read_part_whole(UnitSink& sink, Read&& read) {
    return read_lean_part_whole(sink, [&](UnitSink& to) { return read(to) ? PartRead::whole : PartRead::stopped; }) ==
           PartRead::whole;
}

}  // namespace lumerith
