// Readers turn a document into text units once; one matcher counts every keyword
// of a search in that single pass, so a file is read once per search whatever
// the number of keywords, with the same records as one search per keyword.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "search/match.h"

namespace lumerith {

// One place of a document: a page, a paragraph, a cell, a shape, a line.
struct TextUnit {
    std::string_view label;                 // the record's location
    std::string_view text;                  // searched; the preview is cut from it
    std::span<const std::string> extra{};   // also counted into this unit's record but
                                            // never previewed (a PDF page's annotations)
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
};

// A format reader streams the units of the document at `path` into the sink in
// document order. It applies its own failure rules: a failure it swallows ends
// the stream early (partial records); a failure it lets through leaves this
// call and costs the whole file.
using UnitReader = void (*)(const std::string& path, UnitSink& sink);

// Counts each keyword in each unit. Results come one per keyword, in the order
// given, each exactly what a search for that keyword alone gives.
class KeywordMatcher final : public UnitSink {
public:
    explicit KeywordMatcher(std::span<const std::string> keywords);
    void on_unit(const TextUnit& unit) override;
    void on_failure(std::string_view operation, bool report = true) noexcept override;
    std::vector<SearchResult> take_results() { return std::move(results_); }
    bool failed() const { return failed_; }
    bool reported() const { return reported_; }

private:
    std::span<const std::string> keywords_;
    std::vector<SearchResult> results_;
    bool failed_ = false;
    bool reported_ = false;
};

// One file searched for several keywords: one result per keyword, in order,
// and whether the file could not be read whole (the results then hold what
// came before the failure).
struct FileResults {
    std::vector<SearchResult> per_keyword;
    bool failed = false;
    bool reported = false;  // the failure is already on the error stream

    FileResults() = default;
    // Implicit: a plain list of results is a file read without failure.
    FileResults(std::vector<SearchResult> results, bool failed_reading = false, bool failure_reported = false)
        : per_keyword(std::move(results)), failed(failed_reading), reported(failure_reported) {}
};

// Runs `reader` over `path` with a KeywordMatcher. A failure that the reader lets
// through propagates; no partial results then.
FileResults search_units(UnitReader reader, const std::string& path, std::span<const std::string> keywords);

}  // namespace lumerith
