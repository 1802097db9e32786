#include "search/matcher.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <utility>

namespace lumerith {

namespace {
// Bytes that PREVIEW_RADIUS characters take at most in UTF-8, with room for one more.
constexpr std::size_t PREVIEW_CONTEXT_BYTES = 4 * PREVIEW_RADIUS + 4;

std::vector<std::string> folded(std::span<const std::string> keywords, const MatchOptions& match) {
    std::vector<std::string> out;
    out.reserve(keywords.size());
    for (const std::string& k : keywords) out.push_back(match.any() ? fold_text(k, match) : k);
    return out;
}
}  // namespace

SearchResult RecordMerger::take(bool and_mode) {
    const std::optional<long long> file_total = total(and_mode);
    if (!file_total) {
        clear();
        return {};
    }
    // Sorts indices by keyword, then by arrival. If label A came first (seq 0) under keyword 1 and
    // label B next (seq 1) under keyword 0, B is placed before A, as if the keywords had been
    // searched one after the other.
    std::vector<std::size_t> order(merged_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const Merged& x = merged_[a];
        const Merged& y = merged_[b];
        return x.key != y.key ? x.key < y.key : x.seq < y.seq;
    });
    SearchResult out;
    out.total = *file_total;
    out.records.reserve(order.size());
    // The index's keys are views into the location strings that the next line moves away, so the
    // index has to go first.
    index_.clear();
    for (const std::size_t i : order) out.records.push_back(std::move(merged_[i].record));
    merged_.clear();
    return out;
}

std::optional<long long> RecordMerger::total(bool and_mode) const {
    const bool any = std::any_of(totals_.begin(), totals_.end(), [](long long t) { return t > 0; });
    const bool all = std::all_of(totals_.begin(), totals_.end(), [](long long t) { return t > 0; });
    if (!(and_mode ? all : any)) return std::nullopt;
    return std::accumulate(totals_.begin(), totals_.end(), 0LL);
}

void RecordMerger::clear() {
    merged_.clear();
    index_.clear();
    std::fill(totals_.begin(), totals_.end(), 0);
    seq_ = 0;
}

KeywordMatcher::KeywordMatcher(std::span<const std::string> keywords, CombineRule rule, const std::atomic<bool>* cancel,
                               RecordKeeping keeping, MatchOptions match)
    : match_(match),
      folded_keywords_(folded(keywords, match)),
      scanner_(folded_keywords_),
      cancel_(cancel),
      merged_(scanner_.size()),
      keeping_(keeping) {
    const std::size_t k = scanner_.size();
    tallies_.resize(k);
    in_text_.resize(k);
    extra_tallies_.resize(k);
    piece_previews_.resize(k);
    // One keyword is passed on as it is: its records are never merged.
    if (rule.several || k > 1) rule_ = CombineRule{true, rule.and_mode};
    // One list for one keyword; with distinct labels one per keyword, sharing the bound.
    const std::size_t lists = !rule_ ? 1 : keeping_.distinct_labels ? k : 0;
    for (std::size_t i = 0; i < lists; ++i) stores_.emplace_back(keeping_.memory_bound / lists);
}

bool KeywordMatcher::go_on() {
    if (cancel_ && cancel_->load(std::memory_order_relaxed)) abandoned_ = true;
    return !abandoned_;
}

std::size_t KeywordMatcher::next_hit(std::string_view text) const {
    if (match_.any()) return next_folded_hit(text);
    const std::size_t h = scanner_.find_first(text);
    hint_from_ = h == std::string_view::npos ? nullptr : text.data();
    hint_hit_ = h == std::string_view::npos ? nullptr : text.data() + h;
    return h;
}

std::size_t KeywordMatcher::next_folded_hit(std::string_view text) const {
    hint_hit_ = nullptr;
    // The reader asks about the rest of a block, and after each hit's line
    // about the rest after that line, which starts where no fold reaches back:
    // the block is folded at the first question, and the later ones, known
    // by the line handed over in between, look up where they start. The
    // buffer is reused for the next block, so nothing else is trusted.
    const std::less<const char*> before;
    const char* const end = text.data() + text.size();
    const bool same_block = block_open_ && block_end_ == end && last_unit_end_ == text.data() && block_begin_ &&
                            !before(text.data(), block_begin_);
    if (!same_block) {
        block_begin_ = text.data();
        block_end_ = end;
        block_.assign(text, match_);
    }
    block_open_ = false;
    const auto offset = static_cast<std::size_t>(text.data() - block_begin_);
    const std::size_t from = block_.folded_offset(offset);
    const std::size_t h = scanner_.find_first(block_.text().substr(from));
    if (h == std::string_view::npos) return h;
    block_open_ = true;
    const std::size_t at = block_.original_begin(from + h);
    return at > offset ? at - offset : 0;
}

std::size_t KeywordMatcher::known_clear_prefix(std::string_view text) const noexcept {
    // The unit lies in the text last asked about and holds the hit found
    // there, the leftmost of any keyword: nothing starts before it.
    const std::less<const char*> before;
    const char* const hit = std::exchange(hint_hit_, nullptr);
    if (!hit || before(text.data(), hint_from_) || before(hit, text.data()) || !before(hit, text.data() + text.size()))
        return 0;
    return static_cast<std::size_t>(hit - text.data());
}

std::size_t KeywordMatcher::piece_context() const {
    // Under folding a keyword's bytes may stand for several times as many
    // original ones (ｶﾞ is six bytes, ガ three).
    const std::size_t reach = match_.any() ? 4 * scanner_.max_length() : scanner_.max_length();
    return 2 * PREVIEW_CONTEXT_BYTES + reach;
}

template <class WritePreview>
void KeywordMatcher::add_record(std::string_view label, WritePreview&& write_preview) {
    const std::size_t n = scanner_.size();
    // write_preview(k, out) appends keyword k's preview to out.
    const auto preview_string = [&](std::size_t k) {
        std::string p;
        if (in_text_[k] > 0) write_preview(k, p);
        return p;
    };
    // The first keyword in order that counts here decides where the label
    // goes and whose preview it shows, as merging the keywords' lists one
    // after the other would. One keyword alone has a list of its own.
    std::size_t first_key = n;
    long long sum = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const long long count = tallies_[k].count;
        if (count == 0) continue;
        if (first_key == n) first_key = k;
        merged_.count(k, count);
        sum += count;
    }
    if (first_key == n) return;
    if (!stores_.empty()) {
        stores_[first_key].add_with(label, sum, [&](std::string& out) {
            if (in_text_[first_key] > 0) write_preview(first_key, out);
        });
        return;
    }
    merged_.add(label, first_key, sum, [&] { return preview_string(first_key); });
}

bool KeywordMatcher::on_unit(const TextUnit& unit) {
    if (!go_on()) return false;
    if (is_pause(unit)) return true;
    if (match_.any()) return on_folded_unit(unit);
    const std::size_t n = scanner_.size();
    std::fill(tallies_.begin(), tallies_.end(), KeywordTally{});
    const std::size_t from = known_clear_prefix(unit.text);
    bool any = scanner_.tally(unit.text.substr(from), from, 0, tallies_);
    for (std::size_t k = 0; k < n; ++k) in_text_[k] = tallies_[k].count;
    for (const std::string& extra : unit.extra) {
        // Each extra text counts on its own: an occurrence never spans two of them.
        std::fill(extra_tallies_.begin(), extra_tallies_.end(), KeywordTally{});
        if (!scanner_.tally(extra, 0, 0, extra_tallies_)) continue;
        any = true;
        for (std::size_t k = 0; k < n; ++k) tallies_[k].count += extra_tallies_[k].count;
    }
    if (!any) return true;
    add_record(unit.label, [&](std::size_t k, std::string& out) {
        append_preview_at(out, unit.text, static_cast<std::size_t>(tallies_[k].first), scanner_.keyword(k).size());
    });
    return true;
}

bool KeywordMatcher::on_folded_unit(const TextUnit& unit) {
    last_unit_end_ = unit.text.data() + unit.text.size();
    const std::size_t n = scanner_.size();
    std::fill(tallies_.begin(), tallies_.end(), KeywordTally{});
    folded_.assign(unit.text, match_);
    bool any = scanner_.tally(folded_.text(), 0, 0, tallies_);
    for (std::size_t k = 0; k < n; ++k) in_text_[k] = tallies_[k].count;
    for (const std::string& extra : unit.extra) {
        std::fill(extra_tallies_.begin(), extra_tallies_.end(), KeywordTally{});
        folded_extra_.assign(extra, match_);
        if (!scanner_.tally(folded_extra_.text(), 0, 0, extra_tallies_)) continue;
        any = true;
        for (std::size_t k = 0; k < n; ++k) tallies_[k].count += extra_tallies_[k].count;
    }
    if (!any) return true;
    add_record(unit.label, [&](std::size_t k, std::string& out) {
        // The first occurrence's original characters, whatever length they fold from.
        const auto first = static_cast<std::size_t>(tallies_[k].first);
        const std::size_t begin = folded_.original_begin(first);
        const std::size_t end = folded_.original_end(first + scanner_.keyword(k).size());
        append_preview_at(out, unit.text, begin, end - begin);
    });
    return true;
}

bool KeywordMatcher::on_piece(const TextPiece& piece) {
    if (!go_on()) return false;
    hint_hit_ = nullptr;
    block_open_ = false;
    const std::size_t n = scanner_.size();
    const bool first = piece.offset == 0;
    if (first) {
        std::fill(tallies_.begin(), tallies_.end(), KeywordTally{});
        for (std::string& p : piece_previews_) p.clear();
        piece_end_ = 0;
    }
    // Occurrences are counted in the piece where they end, at least the
    // preview's reach before the piece's end unless the line ends here, so
    // that the text on both sides of the first one is at hand.
    const std::string_view text = piece.text;
    const std::size_t reserve = piece.last ? 0 : PREVIEW_CONTEXT_BYTES;
    const std::size_t limit = text.size() > reserve ? text.size() - reserve : 0;
    const std::uint64_t ends_after =
        first ? 0 : piece_end_ - std::min<std::uint64_t>(piece_end_, PREVIEW_CONTEXT_BYTES);
    std::size_t from = 0;
    if (!first && ends_after > piece.offset + scanner_.max_length())
        from = static_cast<std::size_t>(ends_after - piece.offset) - scanner_.max_length();
    from = std::min(from, limit);
    for (std::size_t k = 0; k < n; ++k) in_text_[k] = tallies_[k].count;
    if (match_.any()) {
        // The whole piece is folded, so that no fold is cut at `from` or at
        // `limit`; positions are mapped back to the line's.
        folded_.assign(text, match_);
        if (scanner_.tally_folded(folded_, piece.offset, ends_after, piece.offset + limit, tallies_)) {
            for (std::size_t k = 0; k < n; ++k) {
                if (in_text_[k] == 0 && tallies_[k].count > 0)
                    piece_previews_[k] =
                        make_preview_at(text, static_cast<std::size_t>(tallies_[k].first - piece.offset),
                                        static_cast<std::size_t>(tallies_[k].first_end - tallies_[k].first));
            }
        }
    } else if (scanner_.tally(text.substr(from, limit - from), piece.offset + from, ends_after, tallies_)) {
        for (std::size_t k = 0; k < n; ++k) {
            if (in_text_[k] == 0 && tallies_[k].count > 0)
                piece_previews_[k] = make_preview_at(text, static_cast<std::size_t>(tallies_[k].first - piece.offset),
                                                     scanner_.keyword(k).size());
        }
    }
    piece_end_ = piece.offset + text.size();
    if (!piece.last) return true;
    for (std::size_t k = 0; k < n; ++k) in_text_[k] = tallies_[k].count;
    add_record(piece.label, [&](std::size_t k, std::string& out) { out.append(piece_previews_[k]); });
    return true;
}

void KeywordMatcher::restart() {
    hint_hit_ = nullptr;
    block_begin_ = block_end_ = last_unit_end_ = nullptr;
    block_open_ = false;
    merged_.clear();
    for (RecordStore& s : stores_) s.clear();
}

// The first failure is kept and later ones are dropped. Copying it may throw, which must not leave
// a noexcept function.
void KeywordMatcher::on_failure(const FileFailure& failure) noexcept {
    // Stopping on cancel is no failure, whatever way it left the reader.
    if (abandoned_ || failure_) return;
    try {
        failure_ = failure;
    } catch (...) {
        failure_.emplace();  // no memory for the words: still failed
    }
}

void KeywordMatcher::join_later(KeywordMatcher&& later) {
    merged_.count_all(later.merged_);
    later.merged_.clear();
    for (std::size_t k = 0; k < stores_.size() && k < later.stores_.size(); ++k)
        stores_[k].append(std::move(later.stores_[k]));
    if (later.abandoned_) abandoned_ = true;
    if (!failure_ && later.failure_) failure_ = std::move(later.failure_);
    later.failure_.reset();
}

FileOutcome KeywordMatcher::take_outcome() {
    FileOutcome out;
    if (abandoned_) {
        out.abandoned = true;
        return out;
    }
    out.failure = std::move(failure_);
    failure_.reset();
    if (stores_.empty()) {
        SearchResult merged = merged_.take(rule_->and_mode);
        out.records = RecordStore(std::move(merged.records));
        out.total = merged.total;
        return out;
    }
    // One list, or with distinct labels the first keyword's places first, then the next one's.
    const std::optional<long long> total = merged_.total(!rule_ || rule_->and_mode);
    merged_.clear();
    if (total) {
        out.total = *total;
        out.records = std::move(stores_.front());
        for (std::size_t k = 1; k < stores_.size(); ++k) out.records.append(std::move(stores_[k]));
    }
    for (RecordStore& s : stores_) s.clear();
    return out;
}

}  // namespace lumerith
