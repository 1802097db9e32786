/*
 * Runs one matcher per keyword over a shared reading and folds their results into one. on_unit
 * passes each unit to every matcher, take_results collects their outcomes, and merge_results joins
 * records by location.
 */
#include "support/per_keyword.h"

#include <map>

namespace lumerith::testing {

PerKeywordSink::PerKeywordSink(std::span<const std::string> keywords) {
    for (const std::string& k : keywords)
        matchers_.push_back(std::make_unique<KeywordMatcher>(std::span<const std::string>(&k, 1)));
}

bool PerKeywordSink::on_unit(const TextUnit& unit) {
    // Return values are ignored, so no matcher can end the reading for the others.
    for (const auto& m : matchers_) m->on_unit(unit);
    return true;
}

void PerKeywordSink::on_failure(const FileFailure& failure) noexcept {
    if (!failure_) failure_ = failure;
}

std::vector<SearchResult> PerKeywordSink::take_results() {
    std::vector<SearchResult> out;
    for (const auto& m : matchers_) {
        FileOutcome o = m->take_outcome();
        out.push_back(result_of(o));
    }
    return out;
}

SearchResult merge_results(const std::vector<SearchResult>& per_keyword, CombineRule rule) {
    if (per_keyword.empty()) return {};
    if (!rule.several && per_keyword.size() == 1) return per_keyword.front();
    SearchResult out;
    bool all = true;
    bool any = false;
    for (const SearchResult& r : per_keyword) {
        // Totals of 3 and 0 give an empty result in AND mode and a total of 3 otherwise.
        all = all && r.total > 0;
        any = any || r.total > 0;
        out.total += r.total;
    }
    if (!(rule.and_mode ? all : any)) return {};
    std::map<std::string, std::size_t> at;
    for (const SearchResult& r : per_keyword) {
        for (const MatchRecord& m : r.records) {
            // For a new label the map keeps the index its record is about to get; otherwise the
            // count goes to the record already there, so 2 and 3 become 5.
            const auto [it, fresh] = at.emplace(m.location, out.records.size());
            if (fresh)
                out.records.push_back(m);
            else
                out.records[it->second].count += m.count;
        }
    }
    return out;
}

SearchResult result_of(FileOutcome& outcome) { return {outcome.records.take_all(), outcome.total}; }

}  // namespace lumerith::testing
