/*
 * Exercises the keyword history through add_history, save_history and load_history, checking both
 * the list read back and the exact bytes of the history file. Tests start either from additions or
 * from bytes planted with write_history, which stands in for a hand-edited, damaged or foreign
 * file. An addition reads the stored list, moves or inserts the keyword at the front, cuts the
 * list to twenty and writes it back. Loading alone does not cut the list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "storage/history.h"
#include "storage_fixture.h"

namespace lumerith {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using Entries = std::vector<std::string>;

class KeywordHistory : public testing::StorageTest {
protected:
    // The file content the writer produces for `entries`.
    static std::string file_text(const Entries& entries) {
        if (entries.empty()) return "[]";
        std::string out = "[\n";
        for (std::size_t i = 0; i < entries.size(); ++i)
            out += "  \"" + entries[i] + "\"" + (i + 1 < entries.size() ? ",\n" : "\n");
        return out + "]";
    }
    // Both ends are included: numbered(1, 3) is k1, k2, k3.
    static Entries numbered(int from, int to) {
        Entries out;
        for (int i = from; i <= to; ++i) out.push_back("k" + std::to_string(i));
        return out;
    }
};

TEST_F(KeywordHistory, AdditionTrimsAndWritesExactFile) {
    // The ideographic space U+3000 is trimmed at the ends like a space or tab, but kept between
    // the words.
    add_history("\u3000 見積書\u3000請求書 \t");
    EXPECT_EQ(read_file(history_file()), "[\n  \"見積書\u3000請求書\"\n]");
    EXPECT_EQ(load_history(), Entries{"見積書\u3000請求書"});

    // Blank text neither reads nor writes the file.
    fs::remove(history_file());
    add_history(" \u3000\u2028\t");
    add_history("");
    EXPECT_FALSE(fs::exists(history_file()));
}

TEST_F(KeywordHistory, RepeatedKeywordMovesToFront) {
    write_history(file_text({"b", "a", "c"}));
    add_history("a");
    EXPECT_EQ(read_file(history_file()), file_text({"a", "b", "c"}));
    // Only the first equal entry goes; a later duplicate in a hand-edited file stays.
    write_history(file_text({"x", "y", "x"}));
    // The first x is taken out, leaving y, x; the new x then goes in front, giving x, y, x.
    add_history("x");
    EXPECT_EQ(load_history(), (Entries{"x", "y", "x"}));
}

TEST_F(KeywordHistory, KeepsTwentyNewestFirst) {
    for (int i = 1; i <= 20; ++i) add_history("k" + std::to_string(i));
    EXPECT_EQ(load_history(), [] {
        Entries e = numbered(1, 20);
        std::reverse(e.begin(), e.end());
        return e;
    }());
    add_history("k21");
    const Entries entries = load_history();
    // This must be an ASSERT, since front() and back() on an empty vector are undefined.
    ASSERT_EQ(entries.size(), 20u);
    EXPECT_EQ(entries.front(), "k21");
    // k21 pushes out k1, the oldest, so k2 is now last.
    EXPECT_EQ(entries.back(), "k2");
}

TEST_F(KeywordHistory, HandEditedLongFileShownWholeThenCut) {
    write_history(file_text(numbered(1, 30)));
    EXPECT_EQ(load_history(), numbered(1, 30));
    add_history("new");
    Entries expected{"new"};
    // The cut falls on the tail: "new" plus k1 to k19 makes twenty, and k20 to k30 are dropped.
    for (const std::string& e : numbered(1, 19)) expected.push_back(e);
    EXPECT_EQ(read_file(history_file()), file_text(expected));
}

TEST_F(KeywordHistory, NearlyEqualTextsStayDistinct) {
    // Case, the number and kind of spaces, and full-width letters all count as differences. Only
    // the final "abc" equals an earlier entry, so seven additions leave six entries with "abc" in
    // front.
    for (const char* k : {"abc", "ABC", "a b", "a  b", "a\u3000b", "ａｂｃ", "abc"}) add_history(k);
    EXPECT_EQ(load_history(), (Entries{"abc", "ａｂｃ", "a\u3000b", "a  b", "a b", "ABC"}));
}

TEST_F(KeywordHistory, DamagedFileReportedAndReplaced) {
    // One plain line each, without the JSON library's own error classes.
    const std::pair<const char*, const char*> damaged[] = {
        {"[\"a\", ", "it is not valid JSON (at byte 7)"},
        {"", "it is not valid JSON (at byte 1)"},
        {"[\"\xFF\"]", "it is not valid UTF-8 text"},
        {"\xFF\xFE[]", "it is not valid UTF-8 text"},
        {"[\"a\", 1e400]", "it holds a number too large to read"},
    };
    // The byte position counts from 1 and points past the end for cut-off input: the first text
    // has six bytes, so the error is at byte 7.
    for (const auto& [bytes, reason] : damaged) {
        write_history(bytes);
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(load_history().empty()) << bytes;
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, std::string("Error in reading history.json: the file is damaged: ") + reason + "\n");
    }
    write_history("[\"a\", ");
    ::testing::internal::CaptureStderr();
    add_history("k");
    ::testing::internal::GetCapturedStderr();
    // The readable "a" is not salvaged; the addition starts from an empty list.
    EXPECT_EQ(read_file(history_file()), "[\n  \"k\"\n]");
}

TEST_F(KeywordHistory, ForeignButValidContentIsSilent) {
    struct Case {
        const char* stored;
        Entries loaded;
    } cases[] = {
        {R"({"a": "b"})", {}},
        {R"("text")", {}},
        {"42", {}},
        {R"(["a", 1, null, ["b"], "c"])", {"a", "c"}},
        {"\xEF\xBB\xBF[\"bom\"]", {"bom"}},
        {"[]", {}},
    };
    // Content that is not an array loads as empty. In an array, elements that are not strings are
    // skipped, and the nested ["b"] is not flattened.
    for (const Case& c : cases) {
        write_history(c.stored);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(load_history(), c.loaded) << c.stored;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.stored;
    }
    write_history(R"({"a": "b"})");
    add_history("k");
    EXPECT_EQ(read_file(history_file()), "[\n  \"k\"\n]");
}

TEST_F(KeywordHistory, SaveWritesWholeListEscapingOnlyWhatJsonNeeds) {
    save_history({"C:\\tmp", "say \"hi\"", "tab\there", "日本語"});
    EXPECT_EQ(read_file(history_file()),
              "[\n  \"C:\\\\tmp\",\n  \"say \\\"hi\\\"\",\n  \"tab\\there\",\n  \"日本語\"\n]");
    // Saving an empty list writes "[]" and keeps the file.
    save_history({});
    EXPECT_EQ(read_file(history_file()), "[]");
    // A single directory entry shows that the saves left no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(data_dir()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace lumerith
