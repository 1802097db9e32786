// The contract between a format reader and whatever takes its text: the
// reader streams the document's text units, in order, into a UnitSink, and
// applies its own failure rules on the way.
#pragma once

#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>

#include "formats/failure.h"
#include "formats/limits.h"

namespace lumerith {

// One place of a document: a page, a paragraph, a cell, a shape, a line.
struct TextUnit {
    std::string_view label;                 // the record's location
    std::string_view text;                  // searched; the preview is cut from it
    std::span<const std::string> extra{};   // also counted into this unit's record but
                                            // never previewed (a PDF page's annotations)
};

// A stretch of a line too long to hold whole. The pieces of one line come in
// order and overlap: each piece after the first repeats at least the sink's
// piece_context() bytes of the one before.
struct TextPiece {
    std::string_view label;     // the line's location, the same on every piece
    std::string_view text;      // line bytes [offset, offset + text.size())
    std::uint64_t offset = 0;   // of text[0] within the line; 0 for the first piece
    std::size_t seen = 0;       // leading bytes of `text` that the previous piece held
    bool last = false;          // the line, its line end included, ends with this piece
};

class UnitSink {
public:
    virtual ~UnitSink() = default;
    virtual void on_unit(const TextUnit& unit) = 0;
    // The reader met a failure that its rules swallow: the units given so far
    // stand and the file counts as not fully read. Nothing is written
    // anywhere: the sink keeps the failure or passes it on.
    virtual void on_failure(const FileFailure& failure) noexcept;

    // Whether the search was cancelled. Readers ask between pages, sheets,
    // slides and every few thousand lines, and return at once when it was: what
    // they gave so far is then thrown away with the file.
    virtual bool cancelled() const { return false; }

    // How much work the reader may do for this file (formats/limits.h); a
    // test gives a small one to reach it with a small file.
    virtual WorkBudget work_budget() const { return WORK_BUDGET; }

    // Plain text. The position in `text` from which on the first hit may lie:
    // the reader skips the lines before it without handing them over. npos:
    // no hit in `text`. The default hands over every line.
    virtual std::size_t next_hit(std::string_view text) const { return text.empty() ? std::string_view::npos : 0; }
    // The overlap that consecutive pieces of a long line must share.
    virtual std::size_t piece_context() const { return 0; }
    // A long line, piece by piece. The default gathers the line and hands it
    // to on_unit whole.
    virtual void on_piece(const TextPiece& piece);
    // Forgets every unit handed over so far, so that a reader can start the
    // file again (read as another encoding). Returns false when the sink
    // cannot; the reader must then settle the encoding before handing over.
    virtual bool restart() { return false; }

private:
    std::string long_line_;
};

// Thrown by a sink from on_unit when the search was cancelled, to stop a reader
// that has not asked cancelled(). Readers need not catch it: whatever catches
// it, the file is abandoned.
struct SearchCancelled : std::exception {
    const char* what() const noexcept override { return "search cancelled"; }
};

// A format reader streams the units of the document at `path` into the sink in
// document order. It applies its own failure rules: a failure it swallows ends
// the stream early (partial records); a failure it lets through leaves this
// call and costs the whole file.
using UnitReader = void (*)(const std::string& path, UnitSink& sink);

}  // namespace lumerith
