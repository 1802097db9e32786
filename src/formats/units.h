// The contract between a format reader and whatever takes its text: the
// reader streams the document's text units, in order, into a UnitSink, and
// applies its own failure rules on the way.
//
// One way to stop, one way to fail. Every unit the sink takes answers whether
// the reader is to go on; a reader told no returns at once, and what it gave
// is then thrown away by whoever said no. A failure that the reader's rules
// swallow goes to the sink as data; one that they let through leaves the
// reader as an exception and costs the whole file. No exception ever carries
// an ordinary outcome.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "formats/failure.h"
#include "formats/limits.h"

namespace lumerith {

// One place of a document: a page, a paragraph, a cell, a shape, a line.
struct TextUnit {
    std::string_view label;                // the record's location; never empty but in PAUSE
    std::string_view text;                 // searched; the preview is cut from it
    std::span<const std::string> extra{};  // also counted into this unit's record but
                                           // never previewed (a PDF page's annotations)
};

// A unit of no place: no label, no text. A reader hands one where it has gone
// a while without a unit (after a sheet or a slide, after a block of lines
// without a hit), only so that the sink's answer can stop it there too. It
// counts nothing and is never kept.
inline constexpr TextUnit PAUSE{};
constexpr bool is_pause(const TextUnit& unit) noexcept { return unit.label.empty(); }

class UnitSink {
public:
    virtual ~UnitSink() = default;
    // Takes the next unit; returns whether the reader is to go on.
    virtual bool on_unit(const TextUnit& unit) = 0;
    // The reader met a failure that its rules swallow: the units given so far
    // stand, the file counts as not fully read, and the reader gives nothing
    // after it. Nothing is written anywhere: the sink keeps the failure or
    // passes it on.
    virtual void on_failure(const FileFailure& failure) noexcept;
};

// A stretch of a line too long to hold whole. The pieces of one line come in
// order and overlap: each piece after the first repeats at least
// piece_context() bytes of the one before.
struct TextPiece {
    std::string_view label;    // the line's location, the same on every piece
    std::string_view text;     // line bytes [offset, offset + text.size())
    std::uint64_t offset = 0;  // of text[0] within the line; 0 for the first piece
    std::size_t seen = 0;      // leading bytes of `text` that the previous piece held
    bool last = false;         // the line, its line end included, ends with this piece
};

// What finds the hits of plain text itself (the search's matcher), given to
// the text reader beside its sink, so that the reader can skip what holds no
// hit. It belongs to the sink it is given with, as one search: it takes the
// lines too long to hold in place of the sink, and on restart both forget what
// they were given. A reader without one hands every line to the sink whole.
class LineMatcher {
public:
    virtual ~LineMatcher() = default;
    // The position in `text` from which on the first hit may lie: the reader
    // skips the lines before it without handing them over. npos: no hit in
    // `text`.
    virtual std::size_t next_hit(std::string_view text) const = 0;
    // The overlap that consecutive pieces of a long line must share.
    virtual std::size_t piece_context() const = 0;
    // A long line, piece by piece; returns whether the reader is to go on.
    virtual bool on_piece(const TextPiece& piece) = 0;
    // Forgets every unit and piece of this file handed over so far, so that
    // the reader can start the file again (read as another encoding).
    virtual void restart() = 0;
};

// What a reader is given beside its sink.
struct ReadRequest {
    // How much work the reader may do for this file (formats/limits.h); a
    // test gives a small one to reach it with a small file.
    WorkBudget budget = WORK_BUDGET;
    // Plain text only: the search's matcher, or none.
    LineMatcher* lines = nullptr;
    // Pages that are pictures (a PDF page without text that draws an image,
    // each page of an image file) are read by character recognition, with
    // the language data in this folder; empty: they are not. Such a page is
    // labelled "{page}（OCR）".
    std::string ocr_data;
    // Set part-way: a page that is being recognised stops there.
    const std::atomic<bool>* cancel = nullptr;
    // Called before each page that is read by character recognition, with its
    // number (from 1) and the document's page count: such a page takes a
    // second or two, so a long scan would otherwise show no progress for
    // minutes. Never called for other pages, nor without `ocr_data`.
    std::function<void(int page, int pages)> on_ocr_page;
};

// A format reader streams the units of the document at `path` into the sink in
// document order. It applies its own failure rules: a failure it swallows ends
// the stream early (partial records); a failure it lets through leaves this
// call and costs the whole file.
using UnitReader = void (*)(const std::string& path, UnitSink& sink, const ReadRequest& request);

}  // namespace lumerith
