// The matcher: readers turn a document into text units once, and one matcher
// counts every keyword of a search in that single pass, so a file is read once
// per search whatever the number of keywords, with the same records as one
// search per keyword. It is also the one place where a file's records of
// several keywords are merged, in AND or OR mode.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/units.h"
#include "search/keyword_scan.h"
#include "search/match.h"
#include "search/record_store.h"

namespace lumerith {

// How the worker combines the keywords of a file: one keyword as is; several
// (a keyword named twice counts as several) merged by label, and in AND mode
// only when every keyword occurs.
struct CombineRule {
    bool several = false;
    bool and_mode = true;
};

// Where a combining matcher keeps a file's records until the file ends.
struct RecordKeeping {
    // Bytes of records held in memory per file; past them a scratch file
    // takes the rest. 0: all held.
    std::size_t memory_bound = 0;
    // Every place of the file has a label of its own, so records of several
    // keywords never merge: each goes straight to its first keyword's list.
    bool distinct_labels = false;
};

// The merge of one file's records of several keywords: one record per label,
// placed where the first keyword (in order) that has the label put it, with
// that keyword's preview and every keyword's count; and in AND mode nothing
// unless every keyword occurs. Records come in keyword by keyword, or unit by
// unit with the first keyword that counts in the unit.
class RecordMerger {
public:
    explicit RecordMerger(std::size_t keywords) : totals_(keywords) {}

    // Adds `n` occurrences of keyword `key` to the file's total.
    void count(std::size_t key, long long n) { totals_[key] += n; }
    // A record of `count` occurrences at `label`, of which keyword `key` is
    // the first; `preview()` gives its preview, asked only when it shows.
    template <class Preview>
    void add(std::string_view label, std::size_t key, long long count, Preview&& preview) {
        const std::uint64_t seq = seq_++;
        if (const auto it = index_.find(label); it != index_.end()) {
            Merged& m = merged_[it->second];
            m.record.count += count;
            if (key < m.key) {
                m.key = key;
                m.seq = seq;
                m.record.preview = preview();
            }
            return;
        }
        merged_.push_back({{std::string(label), count, preview()}, key, seq});
        index_.emplace(merged_.back().record.location, merged_.size() - 1);
    }
    // The combined result, records in order; empty when the mode finds no match.
    SearchResult take(bool and_mode);
    // The file total when the mode finds a match (every keyword in AND mode,
    // any in OR mode); nothing otherwise.
    std::optional<long long> total(bool and_mode) const;
    void clear();

private:
    struct Merged {
        MatchRecord record;
        std::size_t key = 0;      // the first keyword (in order) with a record of this label
        std::uint64_t seq = 0;    // the order in which that keyword's record of this label came
    };
    std::deque<Merged> merged_;   // a deque keeps the labels in place
    std::unordered_map<std::string_view, std::size_t> index_;
    std::vector<long long> totals_;
    std::uint64_t seq_ = 0;
};

// Combines the results of the keywords of one file (one per distinct keyword,
// in order) by `rule`: one keyword as it is, several merged by RecordMerger.
// For per-keyword results that come from elsewhere than a KeywordMatcher.
SearchResult combine_results(std::vector<SearchResult> per_keyword, CombineRule rule);

// Counts every keyword in each unit in one pass. Either one result per
// keyword, in the order given, each exactly what a search for that keyword
// alone gives; or, with a CombineRule, the file's combined result built as the
// units arrive (one merged record per label, not one list per keyword).
class KeywordMatcher final : public UnitSink {
public:
    explicit KeywordMatcher(std::span<const std::string> keywords, const std::atomic<bool>* cancel = nullptr);
    KeywordMatcher(std::span<const std::string> keywords, CombineRule rule, const std::atomic<bool>* cancel = nullptr,
                   RecordKeeping keeping = {});

    void on_unit(const TextUnit& unit) override;
    void on_failure(const FileFailure& failure) noexcept override;
    bool cancelled() const override;
    std::size_t next_hit(std::string_view text) const override;
    std::size_t piece_context() const override;
    void on_piece(const TextPiece& piece) override;
    bool restart() override;

    // Per keyword (without a CombineRule).
    std::vector<SearchResult> take_results();
    // Combined (with a CombineRule): the records in the order the worker gives them.
    SearchResult take_combined();
    FileRecords take_file_records();
    // The failure that cut the reading short, if any.
    const std::optional<FileFailure>& failure() const { return failure_; }
    // The reader was told that the search was cancelled: the file is abandoned.
    bool abandoned() const { return abandoned_; }

private:
    void stop_if_cancelled();
    // Bytes at the start of a unit's text where no keyword starts, known from
    // the last next_hit; 0 when unknown.
    std::size_t known_clear_prefix(std::string_view text) const noexcept;
    template <class WritePreview>
    void add_record(std::string_view label, WritePreview&& write_preview);

    KeywordScanner scanner_;
    std::optional<CombineRule> rule_;
    const std::atomic<bool>* cancel_;
    std::vector<KeywordTally> tallies_;       // of the unit or line being counted
    std::vector<long long> in_text_;          // counts in the unit's text, without extras
    std::vector<KeywordTally> extra_tallies_;
    // A long line in pieces: the previous piece's end, and the previews cut so far.
    std::uint64_t piece_end_ = 0;
    std::vector<std::string> piece_previews_;

    std::vector<SearchResult> results_;       // per keyword (combined: the totals only)
    RecordMerger merged_;                     // combined, several keywords
    // Combined: the records of one keyword, or of several with distinct
    // labels one list per first keyword.
    std::vector<RecordStore> stores_;
    RecordKeeping keeping_;

    std::optional<FileFailure> failure_;
    mutable bool abandoned_ = false;
    // Where the last next_hit looked, and the hit it found there.
    mutable const char* hint_from_ = nullptr;
    mutable const char* hint_hit_ = nullptr;
};

// One file searched for several keywords: one result per keyword, in order,
// or the combined result, and why the file could not be read whole (the
// results then hold what came before the failure) or that it was abandoned on
// cancel.
struct FileResults {
    std::vector<SearchResult> per_keyword;
    std::optional<FileRecords> combined;  // already combined by the worker's rule
    std::optional<FileFailure> failure;
    bool abandoned = false;  // cancelled part-way: as if never started

    FileResults() = default;
    // Implicit: a plain list of results is a file read without failure.
    FileResults(std::vector<SearchResult> results) : per_keyword(std::move(results)) {}
};

// Runs `reader` over `path` with a KeywordMatcher. A failure that the reader lets
// through propagates; no partial results then.
FileResults search_units(UnitReader reader, const std::string& path, std::span<const std::string> keywords);
// The same, combined by `rule` as the units arrive, cancelled by `cancel`.
FileResults search_units_combined(UnitReader reader, const std::string& path, std::span<const std::string> keywords,
                                  CombineRule rule, const std::atomic<bool>* cancel, RecordKeeping keeping = {});
// The same with the units handed over by `read(sink)`: a reader, or the text
// cache in front of one.
template <class Read>
FileResults search_read_units_combined(Read&& read, std::span<const std::string> keywords, CombineRule rule,
                                       const std::atomic<bool>* cancel, RecordKeeping keeping = {}) {
    KeywordMatcher matcher(keywords, rule, cancel, keeping);
    FileResults out;
    try {
        read(static_cast<UnitSink&>(matcher));
    } catch (...) {
        // A reader told to stop may leave by a failure: the file is abandoned, not failed.
        if (!matcher.abandoned()) throw;
    }
    out.abandoned = matcher.abandoned();
    if (out.abandoned) return out;
    out.failure = matcher.failure();
    out.combined = matcher.take_file_records();
    return out;
}

}  // namespace lumerith
