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

TEST(CsvExport, ExactBytes) {
    std::ostringstream out;
    write_results_csv(
        out, "見積 invoice", "2025-04-01 09:05:00",
        {{3, "a.txt", "行1", 3, 12, "say \"hi\"\nthere", "C:\\d\\a.txt"}, {4, "b.pdf", "-", 2, 2, "", "/b.pdf"}});
    EXPECT_EQ(out.str(), "\"検索キーワード：見積 invoice\",\"出力日時：2025-04-01 09:05:00\"\r\n" + HEADINGS +
                             "\"3\",\"a.txt\",\"行1\",\"3\",\"12\",\"say \"\"hi\"\"\nthere\",\"C:\\d\\a.txt\"\r\n"
                             "\"4\",\"b.pdf\",\"-\",\"2\",\"2\",\"\",\"/b.pdf\"\r\n");
}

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

TEST(CsvExport, FileIsReplacedWholeAndStartsWithAQuote) {
    testing::TempDir d;
    const std::string path = d.create("out.csv", std::string(5000, 'z'));
    export_results_csv(path, "k", {{1, "a", "行1", 1, 1, "", "/a"}});
    const std::string bytes = testing::read_file(path);
    EXPECT_EQ(bytes.front(), '"');  // no byte-order mark
    EXPECT_THAT(bytes, ::testing::EndsWith(HEADINGS + "\"1\",\"a\",\"行1\",\"1\",\"1\",\"\",\"/a\"\r\n"));
    EXPECT_EQ(bytes.find('z'), std::string::npos);
}

TEST(CsvExport, FailureCarriesTheReason) {
    testing::TempDir d;
    try {
        export_results_csv(d.str() + "/missing/out.csv", "k", {});
        FAIL() << "no failure";
    } catch (const std::system_error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("No such file or directory"));
    }
}

}  // namespace
}  // namespace lumerith
