#include <QRawFont>
#include <QString>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fonts_folder.h"
#include "overlay/font_resolution.h"
#include "platform/paths.h"

namespace lumerith::testing {
namespace {

// The entries of the folder whose compare form holds `key`, in listing order.
std::vector<std::string> listed_matches(const std::string& folder, const std::string& key) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = utf8_path(entry.path().filename());
        const std::string form = font_compare_form(name);
        if ((form.ends_with(".ttf") || form.ends_with(".ttc") || form.ends_with(".otf")) &&
            form.find(key) != std::string::npos)
            out.push_back(name);
    }
    return out;
}

std::optional<std::string> file_name(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    return std::string(base_name(*path));
}

TEST(FontResolution, ThroughTheFontsFolderOfWindir) {
    struct Case {
        const char* why;
        std::string family;
        std::vector<std::string> files;
        std::optional<std::string> expected;  // file name in the folder
    };
    const std::vector<Case> cases = {
        {"full-width MS and an ideographic space are the table's MS ゴシック",
         "ＭＳ\u3000ゴシック",
         {"meiryo.ttc", "msgothic.ttc"},
         "msgothic.ttc"},
        {"the P variant shares the file", "MS Pゴシック", {"meiryo.ttc", "msgothic.ttc"}, "msgothic.ttc"},
        {"Meiryo", "Meiryo", {"msgothic.ttc", "meiryo.ttc"}, "meiryo.ttc"},
        {"メイリオ", "メイリオ", {"msgothic.ttc", "meiryo.ttc"}, "meiryo.ttc"},
#ifdef _WIN32
        // Windows compares file names without case: the first candidate names the file.
        {"a table row's second candidate", "MS 明朝", {"MSMINCHO.TTC"}, "msmincho.ttc"},
#else
        {"a table row's second candidate", "MS 明朝", {"MSMINCHO.TTC"}, "MSMINCHO.TTC"},
#endif
        {"without its space the name is no row and no file: fallback list",
         "MSゴシック",
         {"YuGothR.ttc", "meiryo.ttc"},
         "meiryo.ttc"},
        {"a table family whose files are missing skips the folder search",
         "游明朝",
         {"游明朝.ttf", "YuGothR.ttc"},
         "YuGothR.ttc"},
        {"an empty name collects nothing: fallback list", "", {"anything.ttf", "YuMincho.ttc"}, "YuMincho.ttc"},
        {"full-width file names compare as half-width", "Arial", {"ＡＲＩＡＬ.TTF"}, "ＡＲＩＡＬ.TTF"},
        {"only font extensions count", "Arial", {"arial.fon", "arial.ttf.bak", "msgothic.ttc"}, "msgothic.ttc"},
        {"no candidate and no fallback file", "Arial", {"times.ttf"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FontsFolder fonts;
        for (const std::string& f : c.files) fonts.add(f);
        EXPECT_EQ(file_name(resolve_font_path(c.family, system_fonts())), c.expected);
    }
}

TEST(FontResolution, FolderSearchTakesTheFirstMatchInListingOrder) {
    struct Case {
        std::string family;
        std::string key;
        std::vector<std::string> files;
    };
    const std::vector<Case> cases = {
        // Not the table's "Meiryo": the comparison there is case-sensitive.
        {"meiryo", "meiryo", {"meiryob.ttc", "MEIRYO.TTC", "meiryo.ttc", "msgothic.ttc"}},
        {"Arial", "arial", {"arialbd.ttf", "Arial Black.otf", "arial.ttf", "ARIALI.TTF", "msgothic.ttc"}},
        {"Noto Sans CJK", "notosanscjk", {"NotoSansCJK-Bold.ttc", "NotoSansCJK-Regular.ttc", "meiryo.ttc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        FontsFolder fonts;
        for (const std::string& f : c.files) fonts.add(f);
        const std::vector<std::string> matches = listed_matches(fonts.folder(), c.key);
        ASSERT_GE(matches.size(), 2u);
        EXPECT_EQ(file_name(resolve_font_path(c.family, system_fonts())), matches.front());
    }
}

TEST(FontResolution, NoFontsFolderMeansNoPath) {
    FontsFolder windir_without_fonts(false);
    EXPECT_EQ(resolve_font_path("MS ゴシック", system_fonts()), std::nullopt);
    EXPECT_EQ(resolve_font_path("Arial", system_fonts()), std::nullopt);
}

TEST(FontResolution, ResultIsTheFolderJoinedWithTheName) {
    FontsFolder fonts;
    fonts.add("msgothic.ttc");
    EXPECT_EQ(resolve_font_path("MS ゴシック", system_fonts()), join_native(fonts.folder(), "msgothic.ttc"));
}

#ifndef _WIN32

// Without WINDIR, Linux has no fonts folder: fontconfig's installed files take
// its place, and the search also compares their family names.
TEST(FontResolution, FontconfigFamilyNameResolvesToItsCollectionFile) {
    ASSERT_EQ(std::getenv("WINDIR"), nullptr);
    const std::optional<std::string> path = resolve_font_path("Noto Sans CJK JP", system_fonts());
    ASSERT_TRUE(path) << "fonts-noto-cjk is installed by scripts/install-deps.sh";
    const std::string name(base_name(*path));
    EXPECT_TRUE(name.starts_with("NotoSansCJK-") && name.ends_with(".ttc")) << *path;
    EXPECT_TRUE(std::filesystem::exists(*path));
    // Written as the window's list may show it: full-width, without spaces.
    EXPECT_EQ(resolve_font_path("ｎｏｔｏ ｓａｎｓ ＣＪＫ ＪＰ", system_fonts()), path);
}

// A family that no installed file carries goes to fontconfig's own matching,
// asked for a face that covers the text: never no path while fonts are
// installed, and for Japanese text a Japanese face, also for a family in the
// table whose Windows files are missing.
TEST(FontResolution, FamilyNoFileCarriesIsMatchedByFontconfigForTheText) {
    ASSERT_EQ(std::getenv("WINDIR"), nullptr);
    struct Case {
        std::string family;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"Lumerith Unknown Sans", "社外秘"},
        {"MS ゴシック", "社外秘"},
        {"MS 明朝", "総務部 文書管理システムXYZ"},
        {"Noto Sans CJ", "ひらがな カタカナ"},  // part of a listed name is no listed name
        {"", "社外秘"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        const std::optional<std::string> path = resolve_font_path(c.family, system_fonts(), c.text);
        ASSERT_TRUE(path);
        const QRawFont font(QString::fromStdString(*path), 24);
        ASSERT_TRUE(font.isValid()) << *path;
        EXPECT_THAT(font.familyName().toStdString(), ::testing::EndsWith(" JP")) << *path;
        for (const QChar ch : QString::fromStdString(c.text)) {
            if (!ch.isSpace()) {
                EXPECT_TRUE(font.supportsCharacter(ch)) << *path;
            }
        }
    }
    // Latin text in a family of no file: still a file that draws it.
    const std::optional<std::string> latin = resolve_font_path("Lumerith Unknown Sans", system_fonts(), "SAMPLE");
    ASSERT_TRUE(latin);
    EXPECT_TRUE(QRawFont(QString::fromStdString(*latin), 24).supportsCharacter(QChar('S'))) << *latin;
}

#endif  // Windows has its fonts folder, never fontconfig

}  // namespace
}  // namespace lumerith::testing
