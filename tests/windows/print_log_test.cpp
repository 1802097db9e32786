// The print log and the C-library file opening it rests on, on Windows:
// Japanese folder and file names through _wfopen, appends in binary mode (CR
// LF stays CR LF), Windows paths split into name and extension, and a log
// that another program holds locked.
#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "platform/file_open.h"
#include "platform/utf16_win.h"
#include "printing/print_log.h"
#include "win_support.h"

namespace lumerith {
namespace {

using testing::TempFolder;

const std::string BOM = "\xEF\xBB\xBF";
const std::string HEADER = "印刷日時,モード,検索キーワード,ファイル名,拡張子,ファイルパス\r\n";

TEST(WindowsFileOpen, JapaneseNamesInEveryMode) {
    TempFolder tmp;
    const std::wstring folder = tmp.wide() + L"\\印刷 履歴";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::string path = to_utf8(folder + L"\\記録.csv");
    for (const char* mode : {"wb", "ab"}) {
        FilePtr f = open_file(path, mode);
        ASSERT_TRUE(f) << mode;
        std::fputs("行\r\n", f.get());
        close_file(std::move(f), path);
    }
    EXPECT_EQ(testing::list_names(folder), std::vector<std::wstring>{L"記録.csv"});
    EXPECT_EQ(testing::read_bytes(folder + L"\\記録.csv"), "行\r\n行\r\n");
    EXPECT_FALSE(open_file(to_utf8(folder + L"\\無い.csv"), "rb"));
}

TEST(WindowsPrintLog, AppendedTwiceUnderAJapaneseFolder) {
    TempFolder tmp;
    const std::wstring folder = tmp.wide() + L"\\データ";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::string log = to_utf8(folder + L"\\print_history.csv");
    const std::vector<std::string> first = {"C:\\資料\\見積書.PDF", "\\\\srv\\共有\\a,b.docx"};
    const std::vector<std::string> second = {"D:/メモ/README"};
    append_print_log(log, first, "一括印刷", "見積", "2025-04-01 09:05:00");
    append_print_log(log, second, "個別印刷", "", "2025-04-01 09:06:00");
    EXPECT_EQ(testing::read_bytes(folder + L"\\print_history.csv"),
              BOM + HEADER +
                  "2025-04-01 09:05:00,一括印刷,見積,見積書.PDF,.pdf,C:\\資料\\見積書.PDF\r\n"
                  "2025-04-01 09:05:00,一括印刷,見積,\"a,b.docx\",.docx,\"\\\\srv\\共有\\a,b.docx\"\r\n"
                  "2025-04-01 09:06:00,個別印刷,,README,,D:/メモ/README\r\n");
}

// Another program holds the log open without sharing write access: the batch
// fails as a whole and the file keeps what it had.
TEST(WindowsPrintLog, LogLockedByAnotherProgram) {
    TempFolder tmp;
    const std::wstring file = tmp.wide() + L"\\print_history.csv";
    testing::write_bytes(file, BOM + HEADER);
    const HANDLE holder = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_THROW(append_print_log(to_utf8(file), std::vector<std::string>{"C:\\a.pdf"}, "一括印刷", "", "T"),
                 std::system_error);
    CloseHandle(holder);
    EXPECT_EQ(testing::read_bytes(file), BOM + HEADER);
}

TEST(WindowsPrintLog, CollectsExistingPathsGivenInWindowsForms) {
    TempFolder tmp;
    const std::wstring file = tmp.wide() + L"\\見積.pdf";
    testing::write_bytes(file, "%PDF");
    const std::string back = to_utf8(file);
    std::string slashes = back;
    for (char& c : slashes)
        if (c == '\\') c = '/';
    const std::vector<std::string> rows = {back, "", back, slashes, to_utf8(tmp.wide() + L"\\無い.pdf")};
    EXPECT_EQ(collect_existing_paths(rows), (std::vector<std::string>{back, slashes}));
}

}  // namespace
}  // namespace lumerith
