// The matcher: readers turn a document into text units once, and one matcher
// counts every keyword of a search in that single pass, so a file is read once
// per search whatever the number of keywords, with the same records as one
// search per keyword merged. It is the one place where a file's records of
// several keywords are merged, in AND or OR mode, as the units arrive.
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
// (a keyword named twice counts as several, and more than one always does)
// merged by label, and in AND mode only when every keyword occurs.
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
// unless every keyword occurs. Records come unit by unit, each with the first
// keyword that counts in the unit.
class RecordMerger {
public:
    explicit RecordMerger(std::size_t keywords) : totals_(keywords) {}

    // Adds `n` occurrences of keyword `key` to the file's total.
    void count(std::size_t key, long long n) { totals_[key] += n; }
    // Adds every keyword's total of `other` (of the same keywords).
    void count_all(const RecordMerger& other) {
        for (std::size_t k = 0; k < totals_.size() && k < other.totals_.size(); ++k) totals_[k] += other.totals_[k];
    }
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
        std::size_t key = 0;    // the first keyword (in order) with a record of this label
        std::uint64_t seq = 0;  // the order in which that keyword's record of this label came
    };
    std::deque<Merged> merged_;  // a deque keeps the labels in place
    std::unordered_map<std::string_view, std::size_t> index_;
    std::vector<long long> totals_;
    std::uint64_t seq_ = 0;
};

// What one file gave a search: its records combined by the search's rule, in
// the order they are posted, and their total; and why the file could not be
// read whole (the records then hold what came before the failure) or that it
// was abandoned on cancel (as if never started: nothing of it is posted).
struct FileOutcome {
    RecordStore records;
    long long total = 0;
    std::optional<FileFailure> failure;
    bool abandoned = false;

    FileOutcome() = default;
    // Implicit: a combined result is a file read without failure.
    FileOutcome(SearchResult combined) : records(std::move(combined.records)), total(combined.total) {}
};

// Counts every keyword in each unit in one pass and builds the file's combined
// result as the units arrive (one merged record per label, not one list per
// keyword). For plain text it is also the reader's LineMatcher. Says to stop
// once `cancel` is set: the file is then abandoned. Under `match` the keywords
// are folded once and each unit's text as it is counted; counts are taken on
// the folded text, previews cut from the original around the first
// occurrence's original characters.
class KeywordMatcher final : public UnitSink, public LineMatcher {
public:
    KeywordMatcher(std::span<const std::string> keywords, CombineRule rule = {},
                   const std::atomic<bool>* cancel = nullptr, RecordKeeping keeping = {}, MatchOptions match = {});

    bool on_unit(const TextUnit& unit) override;
    void on_failure(const FileFailure& failure) noexcept override;
    std::size_t next_hit(std::string_view text) const override;
    std::size_t piece_context() const override;
    bool on_piece(const TextPiece& piece) override;
    void restart() override;

    // The records in the order the worker posts them, their total, the
    // failure that cut the reading short (if any) and whether it was abandoned.
    FileOutcome take_outcome();

    // Whether the records of a later part of the same file can be joined to
    // this part's (join_later): each keyword's places are kept apart.
    bool joins_parts() const noexcept { return !stores_.empty(); }
    // What a matcher of the same keywords and rule got from the part of the
    // file after this one's: each keyword's records after this part's, the
    // totals added. `later` is left empty.
    void join_later(KeywordMatcher&& later);

private:
    // Whether to go on: false, the file abandoned, once the search is cancelled.
    bool go_on();
    bool on_folded_unit(const TextUnit& unit);
    std::size_t next_folded_hit(std::string_view text) const;
    // Bytes at the start of a unit's text where no keyword starts, known from
    // the last next_hit; 0 when unknown.
    std::size_t known_clear_prefix(std::string_view text) const noexcept;
    template <class WritePreview>
    void add_record(std::string_view label, WritePreview&& write_preview);

    // The keywords as given, for previews, and folded, which the scanner holds.
    MatchOptions match_;
    std::vector<std::string> folded_keywords_;
    KeywordScanner scanner_;
    FoldedText folded_;        // the unit's text or the piece, folded
    FoldedText folded_extra_;  // one extra text of the unit, folded
    // The block of plain text last asked about by next_hit, folded.
    mutable FoldedText block_;
    mutable const char* block_begin_ = nullptr;
    mutable const char* block_end_ = nullptr;
    mutable bool block_open_ = false;      // the last next_hit found a hit in block_
    const char* last_unit_end_ = nullptr;  // where the last unit's text ended
    std::optional<CombineRule> rule_;      // set when several keywords merge
    const std::atomic<bool>* cancel_;
    std::vector<KeywordTally> tallies_;  // of the unit or line being counted
    std::vector<long long> in_text_;     // counts in the unit's text, without extras
    std::vector<KeywordTally> extra_tallies_;
    // A long line in pieces: the previous piece's end, and the previews cut so far.
    std::uint64_t piece_end_ = 0;
    std::vector<std::string> piece_previews_;

    // Every keyword's total; and for several keywords without distinct
    // labels, their merged records.
    RecordMerger merged_;
    // The records of one keyword, or of several with distinct labels one list
    // per first keyword.
    std::vector<RecordStore> stores_;
    RecordKeeping keeping_;

    std::optional<FileFailure> failure_;
    bool abandoned_ = false;
    // Where the last next_hit looked, and the hit it found there.
    mutable const char* hint_from_ = nullptr;
    mutable const char* hint_hit_ = nullptr;
};

}  // namespace lumerith
