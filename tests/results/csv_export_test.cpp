/*
 * Checks the CSV export of search results from the inside out: text written to a stream, records
 * appended to a string from packed chunks, and a file replaced on disk. The stream tests fix the
 * format byte for byte, with a title line, headings and then rows. The chunk test relies on the
 * single-row writer as its reference, so it proves that both agree rather than what the bytes are.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <system_error>

#include "results/csv_export.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

const std::string HEADINGS =
    "\"No\",\"ファイル名\",\"該当位置\",\"位置内の個数\",\"ファイル内の個数\",\"プレビュー\",\"ファイルパス\"\r\n";

// Here each field is quoted, numbers and empty texts too, unlike the print log. Quotes are
// doubled, while line feeds and backslashes pass through as they are.
TEST(CsvExport, ExactBytes) {
    std::ostringstream out;
    write_results_csv(
        out, "見積 invoice", "2025-04-01 09:05:00",
        {{3, "a.txt", "行1", 3, 12, "say \"hi\"\nthere", "C:\\d\\a.txt"}, {4, "b.pdf", "-", 2, 2, "", "/b.pdf"}});
    EXPECT_EQ(out.str(), "\"検索キーワード：見積 invoice\",\"出力日時：2025-04-01 09:05:00\"\r\n" + HEADINGS +
                             "\"3\",\"a.txt\",\"行1\",\"3\",\"12\",\"say \"\"hi\"\"\nthere\",\"C:\\d\\a.txt\"\r\n"
                             "\"4\",\"b.pdf\",\"-\",\"2\",\"2\",\"\",\"/b.pdf\"\r\n");
}

// A lone "-" as the location stays unmarked, while "-5 or @x" gets the apostrophe. A leading tab
// counts as a formula start too.
TEST(CsvExport, TextThatASpreadsheetWouldRunGetsAnApostrophe) {
    std::ostringstream out;
    write_results_csv(
        out, "=k", "T",
        {{1, "=cmd()+1.txt", "-", 2, 2, "-5 or @x", "@/share/+a.txt"}, {2, "a.txt", "行1", 1, 1, "\tx", "/d/a.txt"}});
    const std::string csv = out.str();
    EXPECT_EQ(csv.substr(csv.find(HEADINGS) + HEADINGS.size()),
              "\"1\",\"'=cmd()+1.txt\",\"-\",\"2\",\"2\",\"'-5 or @x\",\"'@/share/+a.txt\"\r\n"
              "\"2\",\"a.txt\",\"行1\",\"1\",\"1\",\"'\tx\",\"/d/a.txt\"\r\n");
    EXPECT_TRUE(csv.starts_with("\"検索キーワード：=k\""));  // the label comes first
}

TEST(CsvExport, AChunkGivesTheRecordsOfItsRowsOneByOne) {
    // Names and paths with quotes and formula starts, texts of every kind,
    // numbers of every width; and an empty chunk.
    struct Case {
        const char* filename;
        const char* path;
        long long count_file;
    };
    const Case cases[] = {
        {"a.txt", "/d/a.txt", 12}, {"=cmd \"x\".txt", "@/share/\"q\"/=cmd \"x\".txt", 1234567890123}, {"", "", 0}};
    for (const Case& c : cases) {
        RowChunk chunk;
        // Four rows numbered on from 998 end at 1001, so the number gains a digit within the
        // chunk.
        chunk.first_no = 998;
        chunk.filename = c.filename;
        chunk.path = c.path;
        chunk.count_file = c.count_file;
        std::string one_by_one;
        // The comma operator appends first and then yields the string, so this checks that a chunk
        // without rows writes nothing. The string is still empty afterwards and collects the
        // expected records below.
        EXPECT_EQ((append_csv_chunk_records(one_by_one, chunk), one_by_one), "");
        chunk.add("行1", 3, "say \"hi\"\nthere");
        chunk.add("-", c.count_file, "");
        chunk.add("行10000", 1, "-5 or @x");
        chunk.add("\"行\"", 22, "=1+1 \"\"");
        chunk.for_each([&](const RowView& r) { append_csv_row_record(one_by_one, r); });
        // Text already present shows that the chunk writer appends and does not overwrite its
        // target.
        std::string chunked = "kept ";
        append_csv_chunk_records(chunked, chunk);
        EXPECT_EQ(chunked, "kept " + one_by_one) << c.filename;
    }
}

TEST(CsvExport, FileIsReplacedWholeAndStartsWithAQuote) {
    testing::TempDir d;
    // The old content is longer than the new, so writing over it without truncating would leave a
    // tail of z's for the last check to find.
    const std::string path = d.create("out.csv", std::string(5000, 'z'));
    export_results_csv(path, "k", {{1, "a", "行1", 1, 1, "", "/a"}});
    const std::string bytes = testing::read_file(path);
    EXPECT_EQ(bytes.front(), '"');  // no byte-order mark
    // No time is passed to this call, so the title line is left out of the comparison.
    EXPECT_THAT(bytes, ::testing::EndsWith(HEADINGS + "\"1\",\"a\",\"行1\",\"1\",\"1\",\"\",\"/a\"\r\n"));
    EXPECT_EQ(bytes.find('z'), std::string::npos);
}

TEST(CsvExport, FailureCarriesTheReason) {
    testing::TempDir d;
    try {
        // The parent folder does not exist, and with no rows given the failure comes from creating
        // the file, not from a record.
        export_results_csv(d.str() + "/missing/out.csv", "k", {});
        FAIL() << "no failure";
    } catch (const std::system_error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("No such file or directory"));
    }
}

}  // namespace
}  // namespace lumerith
