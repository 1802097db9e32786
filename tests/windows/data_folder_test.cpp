// The data folder from APPDATA on Windows: drive letters, UNC shares, trailing
// separators, Japanese names, and the home folder when APPDATA is unset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/utf16_win.h"
#include "storage/config.h"
#include "storage/history.h"
#include "storage/stored_file.h"
#include "win_support.h"

namespace lumerith {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

// Every form of APPDATA below must give this folder, created, holding a
// config.json and a history.json that read back.
void expect_working_data_folder(const std::string& expected) {
    EXPECT_EQ(get_appdata_dir(), expected);
    EXPECT_TRUE(testing::is_directory(to_wide(expected))) << expected;
    EXPECT_EQ(get_config_path(), expected + "\\config.json");
    EXPECT_EQ(get_history_path(), expected + "\\history.json");

    update_config([](AppConfig& c) { set_folder_keys(c, {"D:\\資料", "\\\\srv\\共有\\"}); });
    add_history("見積");
    EXPECT_EQ(read_startup_settings(load_config()).folders[1], "\\\\srv\\共有\\");
    EXPECT_EQ(load_history(), std::vector<std::string>{"見積"});
    const auto names = testing::list_names(to_wide(expected));
    EXPECT_EQ(std::set<std::wstring>(names.begin(), names.end()),
              (std::set<std::wstring>{L"config.json", L"history.json"}));
}

TEST(WindowsDataFolder, AppdataWithDriveLettersAndTrailingSeparators) {
    TempFolder tmp;
    const std::string base = tmp.utf8();  // C:\users\...\Temp\lumerith-...
    ASSERT_GE(base.size(), 3u);
    ASSERT_EQ(base.substr(1, 2), ":\\") << base;
    std::string lower_drive = base;
    lower_drive[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(base[0])));
    std::string slashes = base;
    std::replace(slashes.begin(), slashes.end(), '\\', '/');

    struct Case {
        std::string appdata;
        std::string data_folder;
    } cases[] = {
        {base + "\\a", base + "\\a\\Corvanta\\FileSearchTool"},
        {base + "\\b\\", base + "\\b\\Corvanta\\FileSearchTool"},  // no doubled separator
        {lower_drive + "\\c", lower_drive + "\\c\\Corvanta\\FileSearchTool"},
        {slashes + "/d/", slashes + "/d/Corvanta\\FileSearchTool"},  // typed slashes stay
        {base + "\\ユーザー\\山田\\", base + "\\ユーザー\\山田\\Corvanta\\FileSearchTool"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appdata);
        ScopedEnv appdata(L"APPDATA", to_wide(c.appdata));
        expect_working_data_folder(c.data_folder);
    }
}

// `make check-windows` maps a UNC share and a drive letter of their own into
// the Wine prefix; under Wine they must be there.
TEST(WindowsDataFolder, AppdataOnAUncShareAndAnotherDrive) {
    for (const wchar_t* variable : {L"LUMERITH_TEST_UNC", L"LUMERITH_TEST_DRIVE"}) {
        const std::optional<std::wstring> root = testing::test_root(variable);
        if (!root) {
            if (testing::under_wine()) ADD_FAILURE() << to_utf8(variable) << " is not set: run `make check-windows`";
            continue;
        }
        const std::wstring unique = testing::unique_name();
        for (const std::wstring& appdata : {*root + L"\\" + unique, *root + L"\\" + unique + L"j\\ローミング\\"}) {
            SCOPED_TRACE(to_utf8(appdata));
            ScopedEnv var(L"APPDATA", appdata);
            const std::string expected =
                to_utf8(appdata.back() == L'\\' ? appdata : appdata + L"\\") + "Corvanta\\FileSearchTool";
            expect_working_data_folder(expected);
        }
        std::error_code ec;
        std::filesystem::remove_all(*root + L"\\" + unique, ec);
        std::filesystem::remove_all(*root + L"\\" + unique + L"j", ec);
    }
}

// With APPDATA unset or empty the data folder goes under the home folder.
TEST(WindowsDataFolder, HomeFolderWhenAppdataUnsetOrEmpty) {
    const std::wstring corvanta = to_wide(home_dir()) + L"\\Corvanta";
    const bool existed = testing::is_directory(corvanta);
    for (const std::optional<std::wstring>& value : {std::optional<std::wstring>(), std::optional<std::wstring>(L"")}) {
        ScopedEnv appdata(L"APPDATA", value);
        const std::string dir = get_appdata_dir();
        EXPECT_EQ(dir, home_dir() + "\\Corvanta\\FileSearchTool");
        EXPECT_TRUE(testing::is_directory(to_wide(dir)));
    }
    if (!existed) {
        RemoveDirectoryW((corvanta + L"\\FileSearchTool").c_str());
        RemoveDirectoryW(corvanta.c_str());
    }
}

// Japanese names go to the system as UTF-16: the files carry exactly these
// names on disk, and nothing with a garbled name appears beside them.
TEST(WindowsDataFolder, JapaneseNamesReachTheSystemIntact) {
    TempFolder tmp;
    const std::wstring appdata = tmp.wide() + L"\\日本語 ユーザー\\AppData\\Roaming";
    ScopedEnv var(L"APPDATA", appdata);
    AppConfig config = AppConfig::object();
    set_folder_keys(config, {"C:\\見積書\\２０２５年"});
    set_overlay_keys(config, OverlaySettings{});
    save_config(config);

    EXPECT_EQ(testing::list_names(tmp.wide()), std::vector<std::wstring>{L"日本語 ユーザー"});
    const std::wstring file = appdata + L"\\Corvanta\\FileSearchTool\\config.json";
    EXPECT_EQ(testing::read_bytes(file), serialize_config(config));
    EXPECT_EQ(read_startup_settings(load_config()).overlay.wm_font_family, "MS ゴシック");
    EXPECT_EQ(read_stored_file(to_utf8(file)), serialize_config(config));
}

}  // namespace
}  // namespace lumerith
