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
    std::vector<SearchResult> take_results() { return std::move(results_); }

private:
    std::span<const std::string> keywords_;
    std::vector<SearchResult> results_;
};

// Runs `reader` over `path` with a KeywordMatcher. A failure that the reader lets
// through propagates; no partial results then.
std::vector<SearchResult> search_units(UnitReader reader, const std::string& path,
                                       std::span<const std::string> keywords);

}  // namespace lumerith
