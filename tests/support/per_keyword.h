// Every keyword searched on its own over the same units, and their results
// merged plainly: the reference that one combined search is checked against.
// No GoogleTest here, so that the fuzz harnesses use it too.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/units.h"
#include "search/match.h"
#include "search/matcher.h"

namespace lumerith::testing {

// Hands every unit to one matcher per keyword: what a search for each keyword
// alone gives, from one reading.
class PerKeywordSink final : public UnitSink {
public:
    explicit PerKeywordSink(std::span<const std::string> keywords);

    bool on_unit(const TextUnit& unit) override;
    void on_failure(const FileFailure& failure) noexcept override;

    // One result per keyword, in the order given.
    std::vector<SearchResult> take_results();
    const std::optional<FileFailure>& failure() const { return failure_; }

private:
    std::vector<std::unique_ptr<KeywordMatcher>> matchers_;
    std::optional<FileFailure> failure_;
};

// Per-keyword results of one file merged as the worker's rule merges them,
// keyword after keyword: one record per label, where the first keyword (in
// order) that has the label put it, with that record's preview and every
// keyword's count; in AND mode nothing unless every keyword occurs.
SearchResult merge_results(const std::vector<SearchResult>& per_keyword, CombineRule rule);

// A combined outcome as a plain result (the records taken out of it).
SearchResult result_of(FileOutcome& outcome);

}  // namespace lumerith::testing
