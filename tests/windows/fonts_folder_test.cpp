// The fonts folder comes from WINDIR: the variable read as UTF-8, the folder
// joined by the Windows rules, its entries listed with their names intact, and
// a font file found by its bare name whatever its letter case.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/fonts.h"
#include "platform/paths.h"
#include "platform/utf16_win.h"
#include "win_support.h"

namespace lumerith {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

std::string fonts_folder_from_env() { return windows_fonts_folder().value_or("(none)"); }

TEST(WindowsFontsFolder, FromWindirOrTheDefault) {
    // The system's own WINDIR names a real folder with a Fonts folder in it.
    ASSERT_TRUE(get_env("WINDIR").has_value());
    EXPECT_TRUE(testing::is_directory(to_wide(fonts_folder_from_env()))) << fonts_folder_from_env();

    TempFolder tmp;
    struct Case {
        std::optional<std::wstring> windir;
        std::string folder;
    } cases[] = {
        {std::nullopt, "C:\\Windows\\Fonts"},
        {tmp.wide() + L"\\ウィンドウズ", tmp.utf8() + "\\ウィンドウズ\\Fonts"},
        {tmp.wide() + L"\\w\\", tmp.utf8() + "\\w\\Fonts"},
        {L"D:", "D:Fonts"},
    };
    for (const Case& c : cases) {
        ScopedEnv windir(L"WINDIR", c.windir);
        EXPECT_EQ(fonts_folder_from_env(), c.folder);
    }
}

TEST(WindowsFontsFolder, EntriesListedWithTheirNamesIntact) {
    TempFolder tmp;
    const std::wstring fonts = tmp.wide() + L"\\ウィンドウズ\\Fonts";
    std::filesystem::create_directories(fonts);
    const std::vector<std::wstring> names = {L"msgothic.ttc", L"ＭＳ 明朝.ttf", L"游ゴシック Bold.otf",
                                             L"YUMINCHO.TTC"};
    for (const std::wstring& name : names) testing::write_bytes(fonts + L"\\" + name, "font");

    ScopedEnv windir(L"WINDIR", tmp.wide() + L"\\ウィンドウズ");
    std::vector<std::string> listed;
    for (const auto& entry : std::filesystem::directory_iterator(fs_path(fonts_folder_from_env())))
        listed.push_back(utf8_path(entry.path().filename()));
    std::vector<std::string> expected;
    for (const std::wstring& name : names) expected.push_back(to_utf8(name));
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);

    // The look-up by bare name, as the watermark's "arial.ttf" step uses it.
    EXPECT_EQ(find_font_file("MSGOTHIC.TTC"), fonts_folder_from_env() + "\\MSGOTHIC.TTC");
    EXPECT_EQ(find_font_file("ＭＳ 明朝.ttf"), fonts_folder_from_env() + "\\ＭＳ 明朝.ttf");
    EXPECT_EQ(find_font_file("arial.ttf"), std::nullopt);
    EXPECT_EQ(system_fonts().folder, fonts_folder_from_env());
}

}  // namespace
}  // namespace lumerith
