/*
 * Counts keyword hits unit by unit as a reader delivers them. The reader pushes each unit, and any
 * failure, into the matcher, which gathers records and totals per keyword until the reader
 * returns.
 */
#include "search/text_units.h"

#include "platform/report.h"

namespace lumerith {

KeywordMatcher::KeywordMatcher(std::span<const std::string> keywords)
    : keywords_(keywords), results_(keywords.size()) {}

void KeywordMatcher::on_unit(const TextUnit& unit) {
    for (std::size_t k = 0; k < keywords_.size(); ++k) {
        const std::string& keyword = keywords_[k];
        const long long in_text = count_occurrences(unit.text, keyword);
        long long count = in_text;
        for (const std::string& extra : unit.extra) count += count_occurrences(extra, keyword);
        if (count == 0) continue;
        // Results share the keywords' index, and a keyword without hits keeps its empty result.
        SearchResult& r = results_[k];
        // Two hits in the text and one in an extra give a count of 3; hits in extras alone leave
        // the preview empty.
        r.records.push_back({std::string(unit.label), count,
                             in_text > 0 ? make_preview(unit.text, keyword) : std::string()});
        r.total += count;
    }
}

void UnitSink::on_failure(std::string_view operation, bool report) noexcept {
    if (report) report_current_failure(operation);
}

void KeywordMatcher::on_failure(std::string_view operation, bool report) noexcept {
    failed_ = true;
    // Stays true once any failure was reported, even if later ones are quiet.
    reported_ = reported_ || report;
    UnitSink::on_failure(operation, report);
}

FileResults search_units(UnitReader reader, const std::string& path, std::span<const std::string> keywords) {
    KeywordMatcher matcher(keywords);
    reader(path, matcher);
    const bool failed = matcher.failed();
    const bool reported = matcher.reported();
    return {matcher.take_results(), failed, reported};
}

}  // namespace lumerith
