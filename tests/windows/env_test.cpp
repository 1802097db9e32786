// The environment, home, current and executable folders and the program's
// arguments on Windows: UTF-8 in our code, UTF-16 at the system.
#include <gtest/gtest.h>

#include <filesystem>

#include "child.h"
#include "platform/env.h"
#include "platform/utf16_win.h"
#include "win_support.h"

namespace lumerith {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

TEST(WindowsEnv, VariablesReadAsUtf8) {
    struct Case {
        std::optional<std::wstring> set;
        std::optional<std::string> read;
    } cases[] = {
        {std::nullopt, std::nullopt},  // unset
        {L"", ""},                     // set but empty
        {L"C:\\Users\\taro\\AppData\\Roaming", "C:\\Users\\taro\\AppData\\Roaming"},
        {L"C:\\Users\\山田 太郎\\AppData\\Roaming", "C:\\Users\\山田 太郎\\AppData\\Roaming"},
        {L"\\\\server\\share\\", "\\\\server\\share\\"},
        {std::wstring(1000, L'あ'),
         [] {  // longer than the first buffer
             std::string s;
             for (int i = 0; i < 1000; ++i) s += "あ";
             return s;
         }()},
    };
    for (const Case& c : cases) {
        ScopedEnv var(L"LUMERITH_TEST_VAR", c.set);
        EXPECT_EQ(get_env("LUMERITH_TEST_VAR"), c.read) << (c.set ? to_utf8(*c.set).substr(0, 40) : "(unset)");
    }
}

TEST(WindowsEnv, HomeIsAnExistingAbsoluteFolder) {
    const std::string home = home_dir();
    ASSERT_FALSE(home.empty());
    EXPECT_TRUE(std::filesystem::path(to_wide(home)).is_absolute()) << home;
    EXPECT_TRUE(testing::is_directory(to_wide(home))) << home;
}

TEST(WindowsEnv, CurrentFolderWithAJapaneseName) {
    TempFolder tmp;
    const std::wstring folder = tmp.wide() + L"\\作業 フォルダ";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::filesystem::path before = std::filesystem::current_path();
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    const std::string current = current_dir();
    SetCurrentDirectoryW(before.c_str());
    EXPECT_EQ(current, to_utf8(folder));
}

// A copy of this executable in a Japanese folder, started with a Japanese
// argument holding a space, reports what executable_dir and utf8_arguments see.
TEST(WindowsEnv, ExecutableFolderAndArgumentsOfACopyInAJapaneseFolder) {
    TempFolder tmp;
    const std::wstring folder = tmp.wide() + L"\\実行 ファイル";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const std::wstring copy = folder + L"\\検索テスト.exe";
    ASSERT_TRUE(CopyFileW(self, copy.c_str(), TRUE));
    // The DLLs it loads (ICU's) go with it, as they would in a package.
    std::wstring self_dir(self);
    self_dir.resize(self_dir.find_last_of(L'\\'));
    for (const wchar_t* dll : {L"icuuc72.dll", L"icuin72.dll", L"icudt72.dll", L"libwinpthread-1.dll"})
        ASSERT_TRUE(CopyFileW((self_dir + L"\\" + dll).c_str(), (folder + L"\\" + dll).c_str(), TRUE)) << dll;
    const std::wstring out = tmp.wide() + L"\\報告.txt";

    testing::Child child(to_wide(testing::REPORT_START_FLAG) + L" \"" + out + L"\" \"見積 2025\"", copy);
    ASSERT_EQ(child.wait(), 0u);

    EXPECT_EQ(testing::read_bytes(out), to_utf8(folder) + "\n見積 2025");
}

}  // namespace
}  // namespace lumerith
