#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>

#include "formats/detail/reader_checks.h"
#include "formats/detail/text_lines.h"
#include "formats/formats.h"
#include "formats/readers.h"
#include "search/search.h"
#include "search/worker.h"
#include "support/hits.h"
#include "support/per_keyword.h"
#include "support/single_search.h"
#include "support/temp_dir.h"
#include "text/text.h"

namespace lumerith {

// Readable records in failure messages.
void PrintTo(const MatchRecord& m, std::ostream* os) { *os << m.location << ":" << m.count << ":" << m.preview; }

namespace {

using testing::labels;
using testing::TempDir;

SearchResult search_text(const std::string& bytes, const std::string& keyword, const char* name = "a.txt") {
    TempDir dir;
    return search_in_file(dir.create(name, bytes), keyword);
}

TEST(TextFiles, OneRecordPerLineThatHoldsTheKeyword) {
    const SearchResult r = search_text("KEY one\nnothing\nKEY KEY KEY\n", "KEY");
    EXPECT_EQ(labels(r), (std::vector<std::string>{"行1", "行3"}));
    EXPECT_EQ(r.records[1].count, 3);
    EXPECT_EQ(r.total, 4);
    // An empty line still takes a number.
    EXPECT_EQ(labels(search_text("KEY\n\nx\nKEY", "KEY")), (std::vector<std::string>{"行1", "行4"}));
}

TEST(TextFiles, ThreeKindsOfLineEndAndNothingElse) {
    // CR LF is one end; lone CR and lone LF one each; FF, VT, NEL, LS and PS end nothing.
    const SearchResult r = search_text("a\r\nb\rc\nKEY\f\v\u0085\u2028\u2029KEY\r\nKEY", "KEY");
    EXPECT_EQ(labels(r), (std::vector<std::string>{"行4", "行5"}));
    EXPECT_EQ(r.records[0].count, 2);
}

TEST(TextFiles, PreviewShowsTheLineEndAsOneSpace) {
    EXPECT_EQ(search_text("xx KEY\r\nlast KEY", "KEY").records[0].preview, "xx KEY ");
    EXPECT_EQ(search_text("xx KEY\r\nlast KEY", "KEY").records[1].preview, "last KEY");
    EXPECT_EQ(search_text("xx KEY\rnext", "KEY").records[0].preview, "xx KEY ");
}

TEST(TextFiles, ByteOrderMarkIsNotText) {
    const SearchResult r = search_text("\xEF\xBB\xBFKEY at start", "KEY");
    ASSERT_EQ(r.records.size(), 1u);
    EXPECT_EQ(r.records[0].preview, "KEY at start");
    EXPECT_TRUE(search_text("\xEF\xBB\xBF", "\xEF\xBB\xBF").records.empty());
}

TEST(TextFiles, Cp932WhenTheBytesAreNotUtf8) {
    // 見積書 in code page 932, on line 2.
    const SearchResult r = search_text("first\r\n\x8c\xa9\x90\xcf\x8f\x91\r\n", "見積");
    EXPECT_EQ(labels(r), (std::vector<std::string>{"行2"}));
    EXPECT_EQ(r.records[0].preview, "見積書 ");
    // Valid UTF-8 but for one stray byte: the whole file is read as cp932, so the
    // UTF-8 Japanese becomes other characters and is not found.
    EXPECT_TRUE(search_text("見積\n\xFF", "見積").records.empty());
}

TEST(TextFiles, ExtensionsDecideTheReader) {
    EXPECT_EQ(search_text("KEY", "KEY", "UPPER.TXT").total, 1);
    EXPECT_EQ(search_text("<a title=\"KEY\">x</a>", "KEY", "page.html").total, 1);  // markup is text
    EXPECT_EQ(search_text("&#75;EY", "KEY", "page.htm").total, 0);                  // references are not decoded
    for (const char* name : {".csv", "old.doc", "noext", "a.json"})
        EXPECT_EQ(search_text("KEY", "KEY", name).total, 0) << name;
    // Text named .xls is an export of a spreadsheet: the workbook reader reads it as text.
    EXPECT_EQ(search_text("KEY", "KEY", "old.xls").total, 1);
}

TEST(TextFiles, MissingFileGivesNothingAndPrintsNothing) {
    ::testing::internal::CaptureStderr();
    const SearchResult r = search_in_file("/nonexistent/folder/a.txt", "KEY");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(r.total, 0);
}

// ---- Streaming: the records are exactly those of reading the file whole ----

// The file read whole, decoded whole, split into lines and searched line by line.
std::vector<std::pair<std::string, std::string>> whole_file_lines(const std::string& bytes) {
    std::string decoded;
    std::string_view view;
    if (is_valid_utf8(bytes)) {
        view = bytes;
        if (view.starts_with("\xEF\xBB\xBF")) view.remove_prefix(3);
    } else {
        decoded = decode_cp932(bytes);
        view = decoded;
    }
    std::vector<std::pair<std::string, std::string>> lines;
    for (std::size_t pos = 0; pos < view.size();) {
        std::size_t end = view.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = view.size();
        else
            end += (view[end] == '\r' && end + 1 < view.size() && view[end + 1] == '\n') ? 2 : 1;
        lines.emplace_back("行" + std::to_string(lines.size() + 1), std::string(view.substr(pos, end - pos)));
        pos = end;
    }
    return lines;
}

std::vector<SearchResult> whole_file_results(const std::string& bytes, const std::vector<std::string>& keywords) {
    std::vector<SearchResult> out(keywords.size());
    for (const auto& [label, line] : whole_file_lines(bytes)) {
        for (std::size_t k = 0; k < keywords.size(); ++k) {
            const long long c = count_occurrences(line, keywords[k]);
            if (c == 0) continue;
            out[k].records.push_back({label, c, make_preview(line, keywords[k])});
            out[k].total += c;
        }
    }
    return out;
}

// Every unit as it comes, read without a matcher: every line, long lines
// gathered whole, the encoding settled first.
class RecordingSink final : public UnitSink {
public:
    bool on_unit(const TextUnit& u) override {
        if (!is_pause(u)) units.emplace_back(std::string(u.label), std::string(u.text));
        return true;
    }
    std::vector<std::pair<std::string, std::string>> units;
};

// Shows the first record that differs, rather than two walls of bytes.
void expect_same(const SearchResult& got, const SearchResult& want, const char* what) {
    EXPECT_EQ(got.total, want.total) << what;
    for (std::size_t i = 0; i < std::max(got.records.size(), want.records.size()); ++i) {
        if (i >= got.records.size() || i >= want.records.size() || !(got.records[i] == want.records[i])) {
            ADD_FAILURE() << what << ": record " << i << " of " << got.records.size() << "/" << want.records.size()
                          << "\n got:  "
                          << ::testing::PrintToString(i < got.records.size() ? got.records[i] : MatchRecord{})
                          << "\n want: "
                          << ::testing::PrintToString(i < want.records.size() ? want.records[i] : MatchRecord{});
            return;
        }
    }
}

// Compares the streaming reader at `block` bytes with the whole-file reading.
void expect_as_whole(const std::string& bytes, const std::vector<std::string>& keywords, std::size_t block,
                     const std::string& what) {
    SCOPED_TRACE(what + ", block " + std::to_string(block));
    TempDir dir;
    const std::string path = dir.create("t.txt", bytes);
    const std::vector<SearchResult> expected = whole_file_results(bytes, keywords);

    // The matcher skips lines up to the next hit, takes long lines in pieces
    // and starts over as cp932: each keyword alone, and all combined.
    const auto search = [&](std::span<const std::string> keys, CombineRule rule) {
        KeywordMatcher matcher(keys, rule);
        read_text_units_in_blocks(path, matcher, {.lines = &matcher}, block);
        FileOutcome found = matcher.take_outcome();
        return testing::result_of(found);
    };
    for (std::size_t k = 0; k < keywords.size(); ++k)
        expect_same(search(std::span<const std::string>(&keywords[k], 1), {}), expected[k], keywords[k].c_str());
    for (const bool and_mode : {true, false}) {
        const CombineRule rule{keywords.size() != 1, and_mode};
        expect_same(search(keywords, rule), testing::merge_results(expected, rule), and_mode ? "AND" : "OR");
    }
    RecordingSink plain;
    read_text_units_in_blocks(path, plain, {}, block);
    const auto lines = whole_file_lines(bytes);
    EXPECT_EQ(plain.units.size(), lines.size());
    for (std::size_t i = 0; i < std::min(plain.units.size(), lines.size()); ++i) {
        if (plain.units[i] != lines[i]) {
            ADD_FAILURE() << "line " << i << "\n got:  " << ::testing::PrintToString(plain.units[i])
                          << "\n want: " << ::testing::PrintToString(lines[i]);
            break;
        }
    }
}

std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

constexpr std::size_t SMALL_BLOCK = 1024;

TEST(TextStreaming, BlockBoundaries) {
    const std::vector<std::string> keys{"KEY"};
    // Short lines, then a hit that straddles the end of the first block.
    for (std::size_t at = SMALL_BLOCK - 4; at <= SMALL_BLOCK + 1; ++at) {
        std::string text = repeat("line of text\n", (at - 20) / 13);
        text += repeat("-", at - text.size()) + "KEY tail\nKEY next\n";
        expect_as_whole(text, keys, SMALL_BLOCK, "hit at " + std::to_string(at));
    }
    // CR at the end of one block, LF at the start of the next: one line end.
    {
        std::string text = repeat("x", SMALL_BLOCK - 1) + "\r\nKEY\r\r\nKEY";
        expect_as_whole(text, keys, SMALL_BLOCK, "CR LF across blocks");
        expect_as_whole(repeat("ab\n", 300) + repeat("y", 123) + "\r\nKEY", keys, SMALL_BLOCK, "CR LF later");
    }
    // A byte-order mark, and a file that only looks like one.
    expect_as_whole("\xEF\xBB\xBFKEY" + repeat(" KEY\n", 400), keys, SMALL_BLOCK, "BOM");
    expect_as_whole("\xEF\xBB" + repeat("KEY\n", 400), keys, SMALL_BLOCK, "half a BOM");
    // A UTF-8 sequence cut by the block end.
    for (std::size_t pad = 0; pad < 4; ++pad)
        expect_as_whole(repeat("a", SMALL_BLOCK - 2 + pad) + "見積KEY\n見積", {"見積", "KEY"}, SMALL_BLOCK,
                        "cut sequence");
}

TEST(TextStreaming, Cp932AcrossChunks) {
    // 見積 in cp932 at every offset around the chunk ends of the decoding, and
    // an invalid byte late in the file so that the first pass must start over.
    const std::string mitsumori = "\x8c\xa9\x90\xcf";
    for (std::size_t at = 330; at < 350; ++at) {
        std::string text = repeat("z", at) + mitsumori + "\r\n" + repeat("KEY\n", 700) + mitsumori + "\xFF";
        expect_as_whole(text, {"見積", "KEY"}, SMALL_BLOCK, "cp932 at " + std::to_string(at));
    }
    // A lead byte as the very last byte of the file is dropped.
    expect_as_whole(repeat("KEY\n", 10) + "\x8c", {"KEY"}, SMALL_BLOCK, "lead byte at the end");
}

TEST(TextStreaming, LongLinesInPieces) {
    // The first hit of a line longer than the buffer near every piece boundary:
    // the preview needs text from the piece before, or after.
    for (std::size_t at = SMALL_BLOCK - 300; at < SMALL_BLOCK + 80; at += 3) {
        const std::string text = "short KEY\n" + repeat("漢", at / 3) + "KEY" + repeat("字", 2000) + "KEY end\nKEY";
        expect_as_whole(text, {"KEY", "漢KEY字", "字"}, SMALL_BLOCK, "first hit at " + std::to_string(at));
    }
    // Occurrences packed across the boundaries still count without overlap.
    expect_as_whole(repeat("a", 20000) + "\n" + repeat("ab", 9000), {"aa", "aba", "b"}, SMALL_BLOCK, "dense");
    // A very long last line without a line end, and a line end that comes
    // right after a piece.
    expect_as_whole(repeat("x", 5000) + "KEY" + repeat("y", 5000), {"KEY"}, SMALL_BLOCK, "last line");
    expect_as_whole(repeat("x", 4 * SMALL_BLOCK) + "\r" + repeat("x", 100) + "KEY", {"KEY"}, SMALL_BLOCK,
                    "CR after long");
}

TEST(TextStreaming, RandomFilesAgreeWithReadingWhole) {
    std::mt19937 rng(20240611);
    const char* parts[] = {
        "a",  "b", "ab", "aab", " ", "\t", "\r", "\n", "\r\n", "見", "積", "見積", "\u3000", "😀", "\x8c\xa9\x90\xcf",
        "KEY"};
    const std::vector<std::vector<std::string>> keyword_sets{{"ab"}, {"a", "ab", "見積"}, {"KEY", "😀b", "aa"}};
    for (int file = 0; file < 120; ++file) {
        std::string text = (rng() % 4 == 0) ? "\xEF\xBB\xBF" : "";
        const int pieces = static_cast<int>(rng() % 3000);
        for (int i = 0; i < pieces; ++i) {
            const unsigned r = rng() % 100;
            if (r == 0)
                text += repeat("ab見", 200 + rng() % 2000);  // a long line
            else {
                const unsigned i = rng() % 15;
                text += parts[i == 14 ? 15 : i];
            }
        }
        // Now and then a cp932 file, or one that is UTF-8 but for one byte.
        if (rng() % 5 == 0) text.insert(rng() % (text.size() + 1), parts[14]);
        if (rng() % 6 == 0) text.insert(rng() % (text.size() + 1), "\xFF");
        const auto& keys = keyword_sets[file % keyword_sets.size()];
        expect_as_whole(text, keys, SMALL_BLOCK + rng() % 700, "random file " + std::to_string(file));
        if (HasFailure()) break;
    }
}

TEST(TextStreaming, LineEndsCountedByTheVectorScan) {
    // Every mix of CR and LF at every alignment.
    std::mt19937 rng(7);
    for (int n = 0; n < 400; ++n) {
        std::string s;
        const std::size_t len = rng() % 80;
        for (std::size_t i = 0; i < len; ++i) s += "\r\nx"[rng() % 3];
        std::size_t expected = 0;
        for (std::size_t i = 0; i < s.size(); ++i)
            expected += s[i] == '\n' || (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n'));
        EXPECT_EQ(count_line_ends(s), expected) << s.size();
        EXPECT_EQ(find_line_end(s), s.find_first_of("\r\n"));
        const std::size_t last = s.find_last_of("\r\n");
        EXPECT_EQ(last_line_start(s), last == std::string::npos ? 0 : last + 1) << s.size();
    }
}

// A sink that says to stop at its `after`-th line, and counts what comes after.
class StoppingSink final : public UnitSink {
public:
    explicit StoppingSink(int after) : after_(after) {}
    bool on_unit(const TextUnit& u) override {
        if (units >= after_) ++after_stop;
        if (!is_pause(u)) ++units;
        return units < after_;
    }
    int units = 0;
    int after_stop = 0;

private:
    int after_;
};

TEST(TextStreaming, CancelStopsTheReading) {
    TempDir dir;
    const std::string path = dir.create("many.txt", repeat("KEY line\n", 100000));
    // A sink that says no gets nothing more: the reader stops at once.
    StoppingSink sink(3);
    read_text_units(path, sink);
    EXPECT_EQ(sink.units, 3);
    EXPECT_EQ(sink.after_stop, 0);
    // The matcher, told by the worker's flag, marks the file abandoned; also
    // one without a hit, which hands no line over (it stops between blocks).
    const std::string no_hit = dir.create("none.txt", repeat("no line\n", 100000));
    std::atomic<bool> cancel{true};
    const std::vector<std::string> keys{"KEY"};
    for (const std::string& p : {path, no_hit}) {
        KeywordMatcher matcher(keys, CombineRule{}, &cancel);
        read_text_units(p, matcher, {.lines = &matcher});
        EXPECT_TRUE(matcher.take_outcome().abandoned) << p;
        EXPECT_TRUE(search_file(p, keys, {.cancel = &cancel}).abandoned) << p;
    }
    cancel = false;
    const FileOutcome whole = search_file(path, keys, {.cancel = &cancel});
    EXPECT_FALSE(whole.abandoned);
    EXPECT_EQ(whole.total, 100000);
}

}  // namespace
}  // namespace lumerith
