// Matching under the forgiving choices: counts on the folded text and
// previews cut from the original around the first occurrence, against a slow
// reference that folds, searches and maps back plainly; for units, for a line
// read in pieces, and for whole files through the worker and the cache.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "search/matcher.h"
#include "search/search.h"
#include "support/fold_reference.h"
#include "support/temp_dir.h"
#include "text/fold.h"

namespace lumerith {
namespace {

constexpr MatchOptions CASE{true, false, false};
constexpr MatchOptions WIDTH{false, true, false};
constexpr MatchOptions KANA{false, false, true};
constexpr MatchOptions ALL{true, true, true};

// The record the reference gives for one text and one keyword: fold both,
// count from the left without overlap, map the first occurrence back.
std::optional<MatchRecord> reference_record(std::string_view label, std::string_view text, std::string_view keyword,
                                            const MatchOptions& o) {
    const std::string f = testing::reference_fold(text, o);
    const std::string k = testing::reference_fold(keyword, o);
    long long n = 0;
    for (std::size_t at = f.find(k); at != std::string::npos; at = f.find(k, at + k.size())) ++n;
    if (n == 0) return std::nullopt;
    const std::size_t first = f.find(k);
    const auto [b, e] = testing::reference_original(text, first, first + k.size(), o);
    return MatchRecord{std::string(label), n, make_preview_at(text, b, e - b)};
}

struct UnitCase {
    const char* what;
    std::string text;
    std::string keyword;
    MatchOptions options;
    long long count;  // what the reference must give too
};

TEST(FoldMatch, CountsAndPreviewsAsTheReference) {
    const std::string far(40, 'x');
    const UnitCase cases[] = {
        {"case: full-width and half-width both counted", "PDF と pdf と Pdf と ＰＤＦ", "pdf", CASE, 3},
        {"width: full-width keyword finds half-width text", "PDF と ＰＤＦ と pdf", "ＰＤＦ", WIDTH, 2},
        {"all three", "PDF と ＰＤＦ と pdf と ｐｄｆ", "Pdf", ALL, 4},
        {"width: a square word in the text", "株式会社と㍿と(株)", "株式会社", WIDTH, 2},
        {"width: the keyword is the square word", "株式会社と㍿", "㍿", WIDTH, 2},
        {"kana: hiragana keyword, katakana text", "ミツモリ と みつもり と 見積もり", "みつもり", KANA, 2},
        {"width and kana: half-width text", "ｶﾞｲﾄﾞ と がいど", "ガイド", ALL, 2},
        {"the preview's radius counts original characters", far + "ｶﾞｲﾄﾞ" + far, "がいど", ALL, 1},
        {"a preview near a fold that lengthens", std::string(30, 'y') + "㍿㍿" + far, "社株", WIDTH, 1},
        {"no overlap on the folded text", "ﬀﬀf", "ff", CASE, 2},
        {"all off is exact", "ＰＤＦ と PDF", "PDF", MatchOptions{}, 1},
    };
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string keywords[] = {c.keyword};
        KeywordMatcher matcher(keywords, {}, nullptr, {}, c.options);
        EXPECT_TRUE(matcher.on_unit({"行1", c.text}));
        FileOutcome out = matcher.take_outcome();
        const std::vector<MatchRecord> got = out.records.take_all();
        const std::optional<MatchRecord> want = reference_record("行1", c.text, c.keyword, c.options);
        ASSERT_TRUE(want);
        EXPECT_EQ(want->count, c.count);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], *want);
    }
}

// A line far longer than the reader's block comes in overlapping pieces; the
// folds cut by a piece's edges must count as in the whole line.
TEST(FoldMatch, LongLinesInPiecesAsTheWholeLine) {
    std::mt19937 rng(34);
    const char* parts[] = {"ｶﾞ", "ガ", "が", "㍿", "株式", "会社", "ＡＢ", "ab", "見", " ", "e\u0301", "é"};
    testing::TempDir dir;
    for (int round = 0; round < 2; ++round) {
        std::string line;
        while (line.size() < 1'500'000) line += parts[rng() % std::size(parts)];
        const std::string path = dir.create("long" + std::to_string(round) + ".txt", line + "\n");
        for (const char* keyword : {"が", "社株", "bａ", "éé"}) {
            SCOPED_TRACE(keyword);
            const std::string keywords[] = {keyword};
            FileOutcome out = search_file(path, keywords, {.match = ALL});
            const std::vector<MatchRecord> got = out.records.take_all();
            const std::optional<MatchRecord> want = [&]() -> std::optional<MatchRecord> {
                // The reference's prefix folding is slow: count on the whole,
                // map only the first occurrence back within its neighbourhood.
                const std::string f = testing::reference_fold(line, ALL);
                const std::string k = testing::reference_fold(keyword, ALL);
                long long n = 0;
                for (std::size_t at = f.find(k); at != std::string::npos; at = f.find(k, at + k.size())) ++n;
                if (n == 0) return std::nullopt;
                FoldedText whole;
                whole.assign(line, ALL);
                const std::size_t first = whole.text().find(k);
                const std::size_t b = whole.original_begin(first);
                const std::size_t e = whole.original_end(first + k.size());
                return MatchRecord{"行1", n, make_preview_at(line, b, e - b)};
            }();
            ASSERT_TRUE(want);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0], *want);
        }
    }
}

// Many short lines over several of the reader's blocks: the lines it skips
// as holding no folded hit, and those it hands over, give what the reference
// gives line by line.
TEST(FoldMatch, ManyLinesAsTheReferenceLineByLine) {
    std::mt19937 rng(35);
    const char* parts[] = {"ｶﾞ", "ガ", "か", "㍿", "社", "株", "ＡＢ", "ab", "見積", " ", "\u3000", "x"};
    std::string text;
    std::vector<std::string> lines;
    while (text.size() < 900'000) {
        std::string line;
        const int n = static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i) line += parts[rng() % std::size(parts)];
        lines.push_back(line);
        text += line + (rng() % 3 == 0 ? "\r\n" : "\n");
    }
    testing::TempDir dir;
    const std::string path = dir.create("lines.txt", text);
    for (const MatchOptions& o : {CASE, WIDTH, KANA, ALL}) {
        for (const char* keyword : {"が", "社株", "bａ", "㍿"}) {
            SCOPED_TRACE(keyword);
            const std::string keywords[] = {keyword};
            FileOutcome out = search_file(path, keywords, {.match = o});
            std::vector<MatchRecord> want;
            long long total = 0;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                // Counts per line (the previews, line end and all, are checked on units above).
                if (auto r = reference_record("行" + std::to_string(i + 1), lines[i], keyword, o)) {
                    total += r->count;
                    want.push_back(std::move(*r));
                }
            }
            std::vector<MatchRecord> got = out.records.take_all();
            EXPECT_EQ(out.total, total);
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].location, want[i].location);
                EXPECT_EQ(got[i].count, want[i].count);
            }
        }
    }
}

}  // namespace
}  // namespace lumerith
