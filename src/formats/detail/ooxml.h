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

// Feeds one part through a scanner chunk by chunk, handing every event to
// `on_event(scanner, event)`. `use` and `max_bytes` go to ZipArchive::read_chunks.
// Malformed XML throws DocumentError, an XML limit TooLargeError, naming the part.
template <class OnEvent>
void scan_part(const ZipArchive& zip, const std::string& part, OnEvent&& on_event,
               ZipArchive::Use use = ZipArchive::Use::streamed, std::size_t max_bytes = ZipArchive::NO_LIMIT) {
    XmlScanner scanner;
    auto drain = [&] {
        for (;;) {
            const XmlScanner::Event e = scanner.next();
            if (e == XmlScanner::Event::need_more || e == XmlScanner::Event::done) return;
            on_event(scanner, e);
        }
    };
    try {
        zip.read_chunks(
            part,
            [&](std::string_view chunk) {
                scanner.feed(chunk);
                drain();
            },
            max_bytes, use);
        scanner.finish();
        drain();
    } catch (const XmlError& e) {
        throw DocumentError("the part " + part + " is not valid XML (" + e.what() + ")");
    } catch (const XmlLimitError& e) {
        throw TooLargeError("the part " + part + " is too large: " + e.what());
    }
}

// Feeds one part through the lean scanner, as scan_part does through the
// general one.
template <class OnEvent>
void scan_lean_part(const ZipArchive& zip, const std::string& part, OnEvent&& on_event,
                    ZipArchive::Use use = ZipArchive::Use::streamed) {
    SheetScanner scanner;
    auto drain = [&] {
        for (;;) {
            const XmlScanner::Event e = scanner.next();
            if (e == XmlScanner::Event::need_more || e == XmlScanner::Event::done) return;
            on_event(scanner, e);
        }
    };
    zip.read_chunks(
        part,
        [&](std::string_view chunk) {
            scanner.feed(chunk);
            drain();
        },
        ZipArchive::NO_LIMIT, use);
    scanner.finish();
    drain();
}

// For the checks that the lean scanner reads a part as the general one does.
// Feeds `part` in chunks of `chunk` bytes to the lean scanner or the general
// one, handing every event to `walker`, and notes how the reading ended.
template <class Walker, class Read>
void check_part(std::string_view part, std::size_t chunk, bool lean, Walker& walker, Read& out) {
    auto run = [&](auto& scanner) {
        auto drain = [&] {
            for (;;) {
                const XmlScanner::Event e = scanner.next();
                if (e == XmlScanner::Event::need_more || e == XmlScanner::Event::done) return;
                walker.on_event(scanner, e);
            }
        };
        const std::size_t step = std::max<std::size_t>(chunk, 1);
        for (std::size_t at = 0; at < part.size(); at += step) {
            scanner.feed(part.substr(at, step));
            drain();
        }
        scanner.finish();
        drain();
    };
    try {
        if (lean) {
            SheetScanner scanner;
            run(scanner);
        } else {
            XmlScanner scanner;
            run(scanner);
        }
    } catch (const SheetScanner::Unsupported&) {
        out.left_to_general = true;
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
        if (size_ == items_.size()) [[unlikely]] grow();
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

    std::string pending_;   // the last bytes of a chunk that may start a UTF-8 sequence
    std::string text_;
    std::size_t tag_start_ = std::string::npos;  // where an open "<" stands in text_
    bool drop_readings_;
    std::size_t reading_depth_ = 0;              // "rt" elements open
    std::size_t reading_start_ = 0;              // where the outermost open one began in text_
};

// Reads a comments part as CommentText; TooLargeError past MAX_COMMENT_PART_BYTES.
std::string read_comment_part(const ZipArchive& zip, std::string_view name,
                              CommentText::Readings readings = CommentText::Readings::kept);

// Holds the units of one part and hands them on once the whole part has been
// read: a part that fails part way gives none of its units.
class HeldUnits final : public UnitSink {
public:
    struct Full {};  // thrown when holding more would pass MAX_HELD_UNIT_BYTES

    void on_unit(const TextUnit& unit) override;
    void hand_on(UnitSink& sink) const;

private:
    std::vector<std::pair<std::string, std::string>> units_;
    std::size_t bytes_ = 0;
};

// A sink that drops every unit: a first reading that only checks a part.
class DroppedUnits final : public UnitSink {
public:
    void on_unit(const TextUnit&) override {}
};

// Runs `read(sink)`, which streams the units of one part, so that `sink` gets
// them only when the whole part reads without failure. A part whose units are
// too many to hold is read twice: checked whole first, then handed on as read.
template <class Read>
void read_part_whole(UnitSink& sink, Read&& read) {
    HeldUnits held;
    try {
        read(static_cast<UnitSink&>(held));
    } catch (const HeldUnits::Full&) {
        DroppedUnits check;
        read(static_cast<UnitSink&>(check));
        read(sink);
        return;
    }
    held.hand_on(sink);
}

}  // namespace lumerith
