// The print log's bytes: the byte-order mark and header rules, minimal quoting,
// whole records appended; and which paths a batch collects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "printing/print_log.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Pins down the exact bytes of print log records and how a file's earlier state decides what
// precedes them. One test formats records directly; the others append to a log in a temporary
// folder and read it back, passing the time as plain text so that the result is fixed. The last
// test turns to the step before logging, where a batch's paths are picked from result rows.
const std::string BOM = "\xEF\xBB\xBF";
const std::string HEADER = "印刷日時,モード,検索キーワード,ファイル名,拡張子,ファイルパス\r\n";

// A comma, a quote, a line feed or a lone carriage return each force quoting, while spaces and
// empty fields do not. Quotes inside are doubled, so a field of one quote becomes four: the outer
// pair and the doubled one.
TEST(PrintLog, RecordsQuoteOnlyWhereNeeded) {
    struct Case {
        std::vector<std::string> fields;
        std::string record;
    } cases[] = {
        {{"plain", "見積 書", ""}, "plain,見積 書,\r\n"},
        {{"a,b", "say \"hi\"", "line\nbreak", "cr\rhere"},
         "\"a,b\",\"say \"\"hi\"\"\",\"line\nbreak\",\"cr\rhere\"\r\n"},
        {{"\"", ","}, "\"\"\"\",\",\"\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(print_log_record(c.fields), c.record);
}

// The apostrophe depends on how each field itself begins. The path /d/=cmd()+1.txt starts with a
// slash and stays bare, though its file name, starting with an equals sign, is marked. A marked
// field is also quoted, even without a comma or quote in it.
TEST(PrintLog, TextThatASpreadsheetWouldRunGetsAnApostrophe) {
    TempDir d;
    const std::string log = d.str() + "/print_history.csv";
    append_print_log(log, std::vector<std::string>{"/d/=cmd()+1.txt", "-x/+a.pdf"}, "一括印刷", "@見積", "T");
    const std::string bytes = testing::read_file(log);
    // The 20 skips the end of the header: six characters of three UTF-8 bytes each, plus CR and
    // LF. Changing that heading means changing this number.
    EXPECT_EQ(bytes.substr(bytes.find("ファイルパス\r\n") + 20),
              "T,一括印刷,\"'@見積\",\"'=cmd()+1.txt\",.txt,/d/=cmd()+1.txt\r\n"
              "T,一括印刷,\"'@見積\",\"'+a.pdf\",.pdf,\"'-x/+a.pdf\"\r\n");
}

TEST(PrintLog, FirstBatchWritesMarkAndHeaderLaterOnesRecordsOnly) {
    TempDir d;
    const std::string log = d.str() + "/print_history.csv";
    // The upper-case extension shows that only the extension column is lowered to .pdf; name and
    // path keep their case.
    const std::vector<std::string> first{"/docs/Report.PDF", "/docs/a,b \"x\".txt"};
    append_print_log(log, first, "個別印刷", "見積 \"急ぎ\"", "2025-04-01 09:05:00");
    // With no extension and no keyword both columns stay empty, but their commas remain, so the
    // record still has six fields.
    append_print_log(log, std::vector<std::string>{"/docs/noext"}, "一括印刷", "", "2025-04-01 10:00:00");
    append_print_log(log, {}, "一括印刷", "k", "2025-04-01 11:00:00");  // nothing at all
    EXPECT_EQ(testing::read_file(log),
              BOM + HEADER +
                  "2025-04-01 09:05:00,個別印刷,\"見積 \"\"急ぎ\"\"\",Report.PDF,.pdf,/docs/Report.PDF\r\n"
                  "2025-04-01 09:05:00,個別印刷,\"見積 \"\"急ぎ\"\"\",\"a,b \"\"x\"\".txt\",.txt,\"/docs/a,b "
                  "\"\"x\"\".txt\"\r\n"
                  "2025-04-01 10:00:00,一括印刷,,noext,,/docs/noext\r\n");
}

TEST(PrintLog, ExistingFilesKeepTheirBytes) {
    TempDir d;
    // An empty file gets the mark but no header; a file with content neither.
    const std::string empty = d.create("empty.csv", "");
    // The header goes only with a newly created file; an existing one of zero bytes is not treated
    // as new.
    append_print_log(empty, std::vector<std::string>{"/a.pdf"}, "一括印刷", "k", "T");
    EXPECT_EQ(testing::read_file(empty), BOM + "T,一括印刷,k,a.pdf,.pdf,/a.pdf\r\n");
    const std::string old = d.create("old.csv", "earlier,record\r\n");
    append_print_log(old, std::vector<std::string>{"/a.pdf"}, "一括印刷", "k", "T");
    EXPECT_EQ(testing::read_file(old), "earlier,record\r\nT,一括印刷,k,a.pdf,.pdf,/a.pdf\r\n");
}

TEST(PrintLog, UnwritableLogFailsAndKeepsItsBytes) {
    TempDir d;
    // A folder in the log's place cannot be appended to, not even by root.
    const std::string log = d.mkdir("print_history.csv");
    EXPECT_THROW(append_print_log(log, std::vector<std::string>{"/a.pdf"}, "一括印刷", "k", "T"), std::system_error);
}

TEST(CollectPaths, DistinctExistingPathsInRowOrder) {
    TempDir d;
    const std::string a = d.create("a.pdf", "x");
    const std::string b = d.create("b.txt", "x");
    // Each path keeps the place of its first appearance: b leads although a sorts before it, and
    // the later repeats, the empty path and the deleted file drop out.
    const std::vector<std::string> rows{b, a, "", b, d.str() + "/deleted.pdf", a};
    EXPECT_EQ(collect_existing_paths(rows), (std::vector<std::string>{b, a}));
    EXPECT_TRUE(collect_existing_paths(std::vector<std::string>{"", d.str() + "/gone"}).empty());
}

}  // namespace
}  // namespace lumerith
