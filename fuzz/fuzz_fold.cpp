// Folding for forgiving matches: the quick fold (chunks, skipped stretches,
// the per-character paths) gives what a plain fold of the whole gives, every
// folded byte maps back to a place whose prefix folds to the folded text's
// start, and the matcher's count and preview are those of the plain fold,
// searched and mapped back.
//
// Input: one byte of choices (three bits), one byte of keyword length, the
// keyword, then the text.
#include <algorithm>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "search/matcher.h"
#include "support/fold_reference.h"
#include "text/fold.h"
#include "text/text.h"

using namespace lumerith;

namespace {

// The reference's mapping folds every prefix: kept to short texts.
constexpr std::size_t MAPPED_TEXT = 160;

long long plain_count(std::string_view text, std::string_view key) {
    long long n = 0;
    for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + key.size())) ++n;
    return n;
}

bool has_space(std::string_view s) {
    for (std::size_t pos = 0; pos < s.size();)
        if (is_space(next_code_point(s, pos))) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const MatchOptions o{(data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) != 0};
    const std::size_t key_len = std::min<std::size_t>(data[1] % 16, size - 2);
    const std::string_view key(reinterpret_cast<const char*>(data + 2), key_len);
    const std::string_view text(reinterpret_cast<const char*>(data + 2 + key_len), size - 2 - key_len);

    FoldedText f;
    f.assign(text, o);
    const std::string reference = testing::reference_fold(text, o);
    FUZZ_CHECK(f.text() == reference, "quick fold differs from the plain one");
    FUZZ_CHECK(!o.any() || f.identity() == (f.text().data() == text.data()), "identity");
    if (text.size() <= MAPPED_TEXT) {
        for (std::size_t i = 0; i < f.text().size(); ++i) {
            const std::size_t b = f.original_begin(i);
            const std::size_t e = f.original_end(i + 1);
            FUZZ_CHECK(b < e && e <= text.size(), "mapped range");
            FUZZ_CHECK(i == 0 || f.original_begin(i - 1) <= b, "mapping goes back");
            const std::string before = testing::reference_fold(text.substr(0, b), o);
            FUZZ_CHECK(before.size() <= i && reference.compare(0, before.size(), before) == 0,
                       "a mapped start that is no cut of the fold");
        }
    }

    if (key.empty() || !is_valid_utf8(key) || has_space(key)) return 0;
    const std::string folded_key = testing::reference_fold(key, o);
    FUZZ_CHECK(fold_text(key, o) == folded_key, "keyword fold");
    if (folded_key.empty()) return 0;
    const std::string keywords[] = {std::string(key)};
    KeywordMatcher matcher(keywords, {}, nullptr, {}, o);
    matcher.on_unit({"L", text});
    FileOutcome out = matcher.take_outcome();
    const std::vector<MatchRecord> records = out.records.take_all();
    const long long expected = plain_count(reference, folded_key);
    FUZZ_CHECK(out.total == expected, "count on the folded text");
    if (expected == 0) return 0;
    FUZZ_CHECK(records.size() == 1 && records[0].count == expected, "one record");
    if (text.size() > MAPPED_TEXT) return 0;
    const std::size_t at = reference.find(folded_key);
    const auto [b, e] = testing::reference_original(text, at, at + folded_key.size(), o);
    FUZZ_CHECK(records[0].preview == make_preview_at(text, b, e - b), "preview around the mapped first occurrence");
    return 0;
}
