// Readers turn a document into text units once; one matcher counts every keyword
// of a search in that single pass, so a file is read once per search whatever
// the number of keywords, with the same records as one search per keyword.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "search/keyword_scan.h"
#include "search/match.h"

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
    // stand and the file counts as not fully read. With `report`, it is called
    // inside the catch block and the exception being handled is reported;
    // without, the failure stays silent (an unreadable text file).
    virtual void on_failure(std::string_view operation, bool report = true) noexcept;

    // Whether the search was cancelled. Readers ask between pages, sheets,
    // slides and every few thousand lines, and return at once when it was: what
    // they gave so far is then thrown away with the file.
    virtual bool cancelled() const { return false; }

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

// How the worker combines the keywords of a file: one keyword as is; several
// (a keyword named twice counts as several) merged by label, and in AND mode
// only when every keyword occurs.
struct CombineRule {
    bool several = false;
    bool and_mode = true;
};

// Counts every keyword in each unit in one pass. Either one result per
// keyword, in the order given, each exactly what a search for that keyword
// alone gives; or, with a CombineRule, the file's combined result built as the
// units arrive (one merged record per label, not one list per keyword).
class KeywordMatcher final : public UnitSink {
public:
    explicit KeywordMatcher(std::span<const std::string> keywords, const std::atomic<bool>* cancel = nullptr);
    KeywordMatcher(std::span<const std::string> keywords, CombineRule rule, const std::atomic<bool>* cancel = nullptr);

    void on_unit(const TextUnit& unit) override;
    void on_failure(std::string_view operation, bool report = true) noexcept override;
    bool cancelled() const override;
    std::size_t next_hit(std::string_view text) const override;
    std::size_t piece_context() const override;
    void on_piece(const TextPiece& piece) override;
    bool restart() override;

    // Per keyword (without a CombineRule).
    std::vector<SearchResult> take_results();
    // Combined (with a CombineRule): the records in the order the worker gives them.
    SearchResult take_combined();
    bool failed() const { return failed_; }
    bool reported() const { return reported_; }
    // The reader was told that the search was cancelled: the file is abandoned.
    bool abandoned() const { return abandoned_; }

private:
    struct Merged {
        MatchRecord record;
        std::size_t key = 0;      // the first keyword (in order) with a record of this label
        std::uint64_t seq = 0;    // the unit of that keyword's first record of this label
    };
    void stop_if_cancelled();
    template <class PreviewOf>
    void add_record(std::string_view label, PreviewOf&& preview_of);

    KeywordScanner scanner_;
    std::optional<CombineRule> rule_;
    const std::atomic<bool>* cancel_;
    std::vector<KeywordTally> tallies_;       // of the unit or line being counted
    std::vector<long long> in_text_;          // counts in the unit's text, without extras
    std::vector<KeywordTally> extra_tallies_;
    // A long line in pieces: the previous piece's end, and the previews cut so far.
    std::uint64_t piece_end_ = 0;
    std::vector<std::string> piece_previews_;

    std::vector<SearchResult> results_;       // per keyword
    std::deque<Merged> merged_;               // combined; a deque keeps the labels in place
    std::unordered_map<std::string_view, std::size_t> merged_index_;
    std::vector<long long> totals_;
    std::uint64_t unit_seq_ = 0;

    bool failed_ = false;
    bool reported_ = false;
    mutable bool abandoned_ = false;
};

// One file searched for several keywords: one result per keyword, in order,
// or the combined result, and whether the file could not be read whole (the
// results then hold what came before the failure) or was abandoned on cancel.
struct FileResults {
    std::vector<SearchResult> per_keyword;
    std::optional<SearchResult> combined;  // already combined by the worker's rule
    bool failed = false;
    bool reported = false;   // the failure is already on the error stream
    bool abandoned = false;  // cancelled part-way: as if never started

    FileResults() = default;
    // Implicit: a plain list of results is a file read without failure.
    FileResults(std::vector<SearchResult> results, bool failed_reading = false, bool failure_reported = false)
        : per_keyword(std::move(results)), failed(failed_reading), reported(failure_reported) {}
};

// Runs `reader` over `path` with a KeywordMatcher. A failure that the reader lets
// through propagates; no partial results then.
FileResults search_units(UnitReader reader, const std::string& path, std::span<const std::string> keywords);
// The same, combined by `rule` as the units arrive, cancelled by `cancel`.
FileResults search_units_combined(UnitReader reader, const std::string& path, std::span<const std::string> keywords,
                                  CombineRule rule, const std::atomic<bool>* cancel);

}  // namespace lumerith
