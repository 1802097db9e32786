// Replacing config.json and history.json on Windows: a read-only file is kept
// and the failure reported, a file another program holds open is either
// replaced whole or kept whole, and no temporary file is ever left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "child.h"
#include "platform/utf16_win.h"
#include "storage/config.h"
#include "storage/history.h"
#include "storage/stored_file.h"
#include "win_support.h"

namespace lumerith {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

class WindowsStoredFile : public ::testing::Test {
protected:
    std::wstring data_dir() const { return tmp_.wide() + L"\\Corvanta\\FileSearchTool"; }
    std::wstring data_file(const wchar_t* name) const { return data_dir() + L"\\" + name; }
    void write(const wchar_t* name, std::string_view bytes) const {
        std::filesystem::create_directories(data_dir());
        testing::write_bytes(data_file(name), bytes);
    }
    std::vector<std::wstring> files() const { return testing::list_names(data_dir()); }

    TempFolder tmp_;
    ScopedEnv appdata_{L"APPDATA", tmp_.wide()};
};

// A read-only file was made so to keep it as it is: the write fails, is
// reported on the error stream, and leaves the file, its attribute and the
// folder as they were.
TEST_F(WindowsStoredFile, ReadOnlyFileKeptWithAReport) {
    struct Case {
        const wchar_t* name;
        std::function<void()> write;
        const char* report;
    } cases[] = {
        {L"config.json", [] { update_config([](AppConfig& c) { set_folder_keys(c, {"C:\\新しい"}); }); },
         "Error in writing config.json"},
        {L"history.json", [] { add_history("新しい"); }, "Error in writing history.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_utf8(c.name));
        const std::string old = R"({"folders": ["C:\\古い"]})";
        write(c.name, c.name == std::wstring(L"config.json") ? old : R"(["古い"])");
        const std::string before = *testing::read_bytes(data_file(c.name));
        ASSERT_TRUE(SetFileAttributesW(data_file(c.name).c_str(), FILE_ATTRIBUTE_READONLY));

        ::testing::internal::CaptureStderr();
        c.write();
        const std::string err = ::testing::internal::GetCapturedStderr();

        EXPECT_NE(err.find(c.report), std::string::npos) << err;
        EXPECT_EQ(testing::read_bytes(data_file(c.name)), before);
        EXPECT_NE(GetFileAttributesW(data_file(c.name).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
        EXPECT_EQ(files().size(), 1u) << "a temporary file was left behind";
        SetFileAttributesW(data_file(c.name).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(data_file(c.name).c_str());
    }
}

TEST_F(WindowsStoredFile, HiddenFileStaysHiddenWithTheNewContent) {
    write(L"config.json", "{}");
    ASSERT_TRUE(SetFileAttributesW(data_file(L"config.json").c_str(), FILE_ATTRIBUTE_HIDDEN));
    update_config([](AppConfig& c) { set_folder_keys(c, {"C:\\a"}); });
    EXPECT_EQ(read_startup_settings(load_config()).folders[0], "C:\\a");
    EXPECT_NE(GetFileAttributesW(data_file(L"config.json").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// Another program (an editor, a backup tool, a virus scanner) holds the file
// open while we replace it. Without FILE_SHARE_DELETE no file may be moved
// over it: the write fails. With it, Windows may replace the file or refuse;
// Wine refuses. Either way the file holds all of one content, the holder
// still reads the old one, and no temporary file is left.
TEST_F(WindowsStoredFile, FileHeldOpenByAnotherProgramIsReplacedWholeOrKeptWhole) {
    struct Case {
        const char* name;
        DWORD share;
        bool must_fail;
    } cases[] = {
        {"shared with delete", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false},
        {"shared without delete", FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {"shared for reading only", FILE_SHARE_READ, true},
    };
    const std::string old_content = R"({"display_text": "古い内容"})";
    const std::string new_content(100000, 'x');  // larger than the old file by far
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(L"config.json", old_content);
        const std::wstring target = data_file(L"config.json");
        const HANDLE holder =
            CreateFileW(target.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);

        std::string failure;
        try {
            replace_stored_file(to_utf8(target), new_content);
        } catch (const std::system_error& e) {
            failure = e.what();
            EXPECT_TRUE(e.code().value() == ERROR_ACCESS_DENIED || e.code().value() == ERROR_SHARING_VIOLATION)
                << e.code().value();
            EXPECT_NE(failure.find("cannot replace"), std::string::npos) << failure;
        }
        char buf[256];
        DWORD got = 0;
        ASSERT_TRUE(ReadFile(holder, buf, sizeof buf, &got, nullptr));
        CloseHandle(holder);

        EXPECT_EQ(std::string(buf, got), old_content) << "the holder's view changed";
        const std::optional<std::string> now = testing::read_bytes(target);
        if (failure.empty()) {
            EXPECT_FALSE(c.must_fail) << "replaced under a handle that shares no delete access";
            EXPECT_EQ(now, new_content);
        } else {
            EXPECT_EQ(now, old_content);
        }
        EXPECT_EQ(files(), std::vector<std::wstring>{L"config.json"}) << "a temporary file was left behind";
        std::cout << "[ note ] " << c.name << ": " << (failure.empty() ? "replaced" : "kept, " + failure) << "\n";
    }
}

// A writer killed part-way leaves its temporary file; the next save removes
// those of processes that have ended and leaves those of live ones (a write in
// progress) and anything else.
TEST_F(WindowsStoredFile, LeftoversOfEndedWritersRemovedByTheNextSave) {
    testing::Child ended(L"--gtest_list_tests --gtest_filter=None");
    ASSERT_EQ(ended.wait(), 0u);
    testing::Child live(to_wide(testing::STAY_FLAG));
    const std::wstring dead = std::to_wstring(ended.pid());
    const std::wstring alive = std::to_wstring(live.pid());
    const std::wstring self = std::to_wstring(GetCurrentProcessId());

    write(L"config.json", "{}");
    for (const std::wstring& name :
         std::vector<std::wstring>{L"config.json.tmp-" + dead + L"-0", L"config.json.tmp-" + dead + L"-17",
                                   L"config.json.tmp-" + alive + L"-0", L"config.json.tmp-" + self + L"-99",
                                   L"config.json.tmp-x-0", L"config.json.bak", L"history.json.tmp-" + dead + L"-0"})
        write(name.c_str(), "partial");

    update_config([](AppConfig& c) { set_folder_keys(c, {"C:\\a"}); });
    const auto names = files();
    EXPECT_EQ(std::set<std::wstring>(names.begin(), names.end()),
              (std::set<std::wstring>{L"config.json", L"config.json.tmp-" + alive + L"-0",
                                      L"config.json.tmp-" + self + L"-99", L"config.json.tmp-x-0", L"config.json.bak",
                                      L"history.json.tmp-" + dead + L"-0"}));
    EXPECT_EQ(read_startup_settings(load_config()).folders[0], "C:\\a");
}

TEST_F(WindowsStoredFile, JapaneseFileNamesWrittenAndReadThroughWideNames) {
    const std::wstring folder = tmp_.wide() + L"\\設定 フォルダ";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring file = folder + L"\\検索履歴.json";
    replace_stored_file(to_utf8(file), "[\"一\"]");
    replace_stored_file(to_utf8(file), "[\"二\"]");  // over an existing file
    EXPECT_EQ(testing::list_names(folder), std::vector<std::wstring>{L"検索履歴.json"});
    EXPECT_EQ(testing::read_bytes(file), "[\"二\"]");
    EXPECT_EQ(read_stored_file(to_utf8(file)), "[\"二\"]");
    EXPECT_EQ(read_stored_file(to_utf8(folder + L"\\無い.json")), std::nullopt);
}

TEST_F(WindowsStoredFile, MissingFolderFailsAndCreatesNothing) {
    const std::wstring file = tmp_.wide() + L"\\無い\\config.json";
    EXPECT_THROW(replace_stored_file(to_utf8(file), "{}"), std::system_error);
    EXPECT_TRUE(testing::list_names(tmp_.wide()).empty());
}

}  // namespace
}  // namespace lumerith
