// Finds every keyword of a search in one pass over a text. Each keyword gets
// two probe bytes (its rarest ones by a rough frequency table of Japanese and
// English text); sixteen start positions are tested at once for all keywords,
// and only the positions where both probes of a keyword agree are compared in
// full. A user types a handful of keywords, so testing each one per block beats
// a byte-at-a-time automaton by a wide margin, and costs one pass however many
// keywords there are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/fold.h"

namespace lumerith {

// Counting state of one keyword over one unit of text, possibly seen in pieces.
// Positions are absolute: the offset of the piece plus the position inside it.
struct KeywordTally {
    long long count = 0;               // non-overlapping, from the left
    std::uint64_t first = UINT64_MAX;  // start of the first counted occurrence
    std::uint64_t next_allowed = 0;    // end of the last counted occurrence
    std::uint64_t first_end = 0;       // end of the first counted occurrence (folded tallies only)
};

class KeywordScanner {
public:
    // `keywords` are non-empty; repeats are allowed (each is counted on its own).
    explicit KeywordScanner(std::span<const std::string> keywords);

    std::size_t size() const noexcept { return keys_.size(); }
    std::size_t max_length() const noexcept { return max_len_; }
    std::size_t min_length() const noexcept { return min_len_; }
    std::string_view keyword(std::size_t k) const noexcept { return keys_[k].text; }

    // The start of the leftmost occurrence of any keyword, or npos.
    std::size_t find_first(std::string_view text) const noexcept;

    // Counts into `tallies` (one per keyword) every occurrence lying wholly in
    // `text` whose end, as an absolute position (`base` + position in text), is
    // above `ends_after`. Occurrences are counted from the left without overlap,
    // carrying on from what the tallies hold. Returns whether any was counted.
    bool tally(std::string_view text, std::uint64_t base, std::uint64_t ends_after,
               std::span<KeywordTally> tallies) const noexcept;

    // The same over a folded piece of a longer text whose original starts at
    // `base`: positions in the tallies are original ones, occurrences count
    // when their original end is above `ends_after` and at most `limit`, and
    // start at or after what the tallies held before; within the piece they
    // are counted without overlap on the folded text.
    bool tally_folded(const FoldedText& text, std::uint64_t base, std::uint64_t ends_after, std::uint64_t limit,
                      std::span<KeywordTally> tallies) const;

private:
    struct Key {
        std::string text;
        std::uint32_t probe1 = 0;  // offsets of the two probe bytes
        std::uint32_t probe2 = 0;
    };
    std::vector<Key> keys_;
    std::size_t max_len_ = 0;
    std::size_t min_len_ = 0;
    std::uint32_t max_probe_ = 0;
};

}  // namespace lumerith
