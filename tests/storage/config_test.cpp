/*
 * Checks the data folder and the settings file on disk. Tests put raw text into config.json with
 * write_config or change it with update_config, then look at it from two sides: as settings
 * through read_startup_settings(load_config()), and as exact bytes through read_file. Unusable
 * content has to turn into defaults without a message, while a failed write has to be reported on
 * stderr. The writers share one file, so key order and the keys of others are compared along with
 * the values. DataFolder and ConfigFile are aliases of one fixture, which supplies the paths and
 * tmp_.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/env.h"
#include "storage/config.h"
#include "storage/history.h"
#include "storage_fixture.h"

namespace lumerith {
namespace {

namespace fs = std::filesystem;
using testing::EnvVar;
using testing::read_file;
using testing::TempDir;
using Json = nlohmann::ordered_json;

using DataFolder = testing::StorageTest;
using ConfigFile = testing::StorageTest;

TEST_F(DataFolder, UnderAppdataCreatedWithParents) {
    // This call is what makes the folder, so it has to come before the is_directory check; the
    // fixture does not create it, as TextCacheSwitch below shows.
    EXPECT_EQ(get_appdata_dir(), data_dir());
    EXPECT_TRUE(fs::is_directory(data_dir()));
    EXPECT_EQ(get_config_path(), config_file());
    EXPECT_EQ(get_history_path(), history_file());
    // An existing folder is no failure.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(get_appdata_dir(), data_dir());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// HOME is where Linux keeps the home folder; Windows takes the profile folder
// from the system (tests/windows/data_folder_test.cpp).
#ifndef _WIN32
TEST_F(DataFolder, HomeFolderWhenAppdataUnsetOrEmpty) {
    // The cast gives both list elements the type const char*; a bare nullptr next to "" would
    // leave the loop without a common element type. Unset and empty must lead to the same
    // fallback.
    for (const char* appdata : {static_cast<const char*>(nullptr), ""}) {
        // A new home for each round, so the folder made in the unset round cannot satisfy the
        // check in the empty round.
        TempDir home;
        EnvVar home_var("HOME", home.str().c_str());
        EnvVar appdata_var("APPDATA", appdata);
        EXPECT_EQ(get_appdata_dir(), home.str() + "/Corvanta/FileSearchTool");
        EXPECT_TRUE(fs::is_directory(home.path() / "Corvanta" / "FileSearchTool"));
        // The fallback must not also create the folder that the fixture's own APPDATA would have
        // led to.
        EXPECT_FALSE(fs::exists(data_dir()));
    }
}
#endif

// A file standing where a folder of the path must go: creation fails even for
// root. The program goes on with empty settings and reports each failed write.
TEST_F(DataFolder, FolderThatCannotBeCreatedNeverStopsTheProgram) {
    tmp_.create("Corvanta", "a file in the folder's place");
    ::testing::internal::CaptureStderr();
    // The path comes back even though it could not be created, so callers get a usable string and
    // meet the failure only when they write.
    EXPECT_EQ(get_appdata_dir(), data_dir());
    EXPECT_EQ(load_config(), AppConfig::object());
    EXPECT_EQ(read_startup_settings(load_config()).display, DisplaySettings{});
    EXPECT_TRUE(load_history().empty());
    // Both updates return normally; their failure shows only in the captured text.
    update_config([](AppConfig& c) { set_folder_keys(c, {"/a"}); });
    add_history("keyword");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error in creating the data folder"), std::string::npos) << err;
    EXPECT_NE(err.find("Error in writing config.json"), std::string::npos) << err;
    EXPECT_NE(err.find("Error in writing history.json"), std::string::npos) << err;
    // Reading fails here too, since a regular file stands in the middle of the path, but that has
    // to count as a file that is not there yet. A report from any of the loads above would contain
    // this word.
    EXPECT_EQ(err.find("reading"), std::string::npos) << err;
    // The obstacle must be neither removed nor overwritten to make room for the folder.
    EXPECT_EQ(read_file(tmp_.str() + "/Corvanta"), "a file in the folder's place");
}

// A development build looks in the current folder (the checkout); a packaged
// one beside its executable, wherever it is started from.
TEST(ResourceFolder, CurrentFolderJoinedWithoutTouchingAnything) {
    const std::string p = resource_path("search_text_icon.ico");
#ifdef LUMERITH_PACKAGED
    EXPECT_EQ(p, join_native(executable_dir(), "search_text_icon.ico"));
#else
    EXPECT_EQ(p, join_native(utf8_path(fs::current_path()), "search_text_icon.ico"));
#endif
    // The name passed in is relative, so the absolute result comes from the folder put in front of
    // it.
    EXPECT_TRUE(fs::path(p).is_absolute());
}

TEST_F(ConfigFile, FirstStartGivesDefaultsAndWritesNothing) {
    ::testing::internal::CaptureStderr();
    const StartupSettings s = read_startup_settings(load_config());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(s.folders, FolderFields{});
    EXPECT_EQ(s.display.display_text, "");
    EXPECT_EQ(s.display.image_path, "");
    EXPECT_EQ(s.display.display_font_family, "Meiryo");
    EXPECT_EQ(s.display.display_font_size, 10);
    EXPECT_EQ(s.overlay.wm_text, "SAMPLE");
    EXPECT_EQ(s.overlay.wm_font_family, "MS \u30B4\u30B7\u30C3\u30AF");
    EXPECT_EQ(s.overlay.wm_fontsize, 24);
    EXPECT_EQ(s.overlay.wm_pos_x_pct, 50.0);
    EXPECT_EQ(s.overlay.wm_pos_y_pct, 50.0);
    EXPECT_EQ(s.overlay.overlay_template_path, "");
    EXPECT_EQ(s.overlay.overlay_offset_x, 0.0);
    EXPECT_EQ(s.overlay.overlay_offset_y, 0.0);
    // Loading defaults must not store them; the file first appears when a writer runs.
    EXPECT_FALSE(fs::exists(config_file()));
}

// Each row stores one value under one key and reads the settings back.
TEST_F(ConfigFile, NumericConversions) {
    using Get = std::function<double(const StartupSettings&)>;
    // The getters return double so that whole-number and fractional fields fit one table; an int
    // converts to double exactly, so the comparison loses nothing. The rows keep pointers to these
    // objects, which therefore have to be declared before the table and outlive it.
    const Get font_size = [](const StartupSettings& s) { return s.display.display_font_size; };
    const Get wm_size = [](const StartupSettings& s) { return s.overlay.wm_fontsize; };
    const Get offset_x = [](const StartupSettings& s) { return s.overlay.overlay_offset_x; };
    const Get pos_y = [](const StartupSettings& s) { return s.overlay.wm_pos_y_pct; };
    struct Case {
        const char* key;
        const Get* get;
        // Raw JSON pasted in after the key, so text values bring their own escaped quotes: "14" is
        // a number, "\"14\"" is text.
        const char* stored;
        // For a size, a stored number is cut towards zero (13.9 gives 13, -3.7 gives -3), but text
        // must be a whole number once outer blanks are trimmed, so "12.5" gives the default 10.
        // Offsets accept decimal and exponent text but not inf, nan or hex. Booleans count as 1
        // and 0; null, arrays and objects give the default. A percentage of 250 is kept, not
        // clamped to 100.
        double expected;
    } cases[] = {
        {"display_font_size", &font_size, "14", 14},
        {"display_font_size", &font_size, "\"14\"", 14},
        {"display_font_size", &font_size, "13.9", 13},
        {"display_font_size", &font_size, "-3.7", -3},
        {"display_font_size", &font_size, "\"abc\"", 10},
        {"display_font_size", &font_size, "\" 12 \"", 12},
        {"display_font_size", &font_size, "\"\u3000-12\\t\"", -12},
        {"display_font_size", &font_size, "\"+7\"", 7},
        {"display_font_size", &font_size, "\"12.5\"", 10},
        {"display_font_size", &font_size, "\"1_0\"", 10},
        {"display_font_size", &font_size, "\"1 2\"", 10},
        {"display_font_size", &font_size, "\"+\"", 10},
        {"display_font_size", &font_size, "\"\"", 10},
        {"display_font_size", &font_size, "true", 1},
        {"display_font_size", &font_size, "false", 0},
        {"display_font_size", &font_size, "null", 10},
        {"display_font_size", &font_size, "[14]", 10},
        {"display_font_size", &font_size, "{}", 10},
        {"display_font_size", &font_size, "0", 0},
        // Beyond the range of a font size field: unusable, not wrapped around.
        {"display_font_size", &font_size, "1e300", 10},
        {"display_font_size", &font_size, "99999999999", 10},
        {"display_font_size", &font_size, "\"99999999999\"", 10},
        {"overlay_watermark_fontsize", &wm_size, "\"36\"", 36},
        {"overlay_watermark_fontsize", &wm_size, "12.9", 12},
        {"overlay_watermark_fontsize", &wm_size, "null", 24},
        {"overlay_offset_x", &offset_x, "\" -5.5 \"", -5.5},
        {"overlay_offset_x", &offset_x, "null", 0.0},
        {"overlay_offset_x", &offset_x, "-3.7", -3.7},
        {"overlay_offset_x", &offset_x, "7", 7.0},
        {"overlay_offset_x", &offset_x, "\"30\"", 30.0},
        {"overlay_offset_x", &offset_x, "\"+1.5e2\"", 150.0},
        {"overlay_offset_x", &offset_x, "\".5\"", 0.5},
        {"overlay_offset_x", &offset_x, "\"5.\"", 5.0},
        {"overlay_offset_x", &offset_x, "\"1E-1\"", 0.1},
        {"overlay_offset_x", &offset_x, "\"1e\"", 0.0},
        {"overlay_offset_x", &offset_x, "\".\"", 0.0},
        {"overlay_offset_x", &offset_x, "\"inf\"", 0.0},
        {"overlay_offset_x", &offset_x, "\"nan\"", 0.0},
        {"overlay_offset_x", &offset_x, "\"1e999\"", 0.0},
        {"overlay_offset_x", &offset_x, "\"0x10\"", 0.0},
        {"overlay_offset_x", &offset_x, "\"abc\"", 0.0},
        {"overlay_offset_x", &offset_x, "true", 1.0},
        {"overlay_offset_x", &offset_x, "false", 0.0},
        {"overlay_offset_x", &offset_x, "[1]", 0.0},
        {"overlay_offset_x", &offset_x, "{\"a\": 1}", 0.0},
        {"overlay_watermark_pos_y_pct", &pos_y, "250", 250.0},
        {"overlay_watermark_pos_y_pct", &pos_y, "\"abc\"", 50.0},
        {"overlay_watermark_pos_y_pct", &pos_y, "1e999", 50.0},
    };
    for (const Case& c : cases) {
        write_config(std::string("{\"") + c.key + "\": " + c.stored + "}");
        // Compared exactly, without a tolerance: the text "1E-1" must become the very double that
        // the literal 0.1 gives.
        EXPECT_EQ((*c.get)(read_startup_settings(load_config())), c.expected) << c.key << " = " << c.stored;
    }
}

TEST_F(ConfigFile, TextKeysTakenAsStored) {
    // In a raw string the \n stays as a backslash and a letter, and the JSON parser turns it into
    // the line feed expected below.
    write_config(R"({"display_text": " two\nlines ", "display_font_family": "", "overlay_watermark_text": "",
                     "image_path": 5, "overlay_template_path": null, "overlay_watermark_font_family": "Noto"})");
    const StartupSettings s = read_startup_settings(load_config());
    EXPECT_EQ(s.display.display_text, " two\nlines ");
    EXPECT_EQ(s.display.display_font_family, "");  // an empty stored text is no fallback to the default
    EXPECT_EQ(s.overlay.wm_text, "");
    EXPECT_EQ(s.display.image_path, "");  // non-text values count as absent
    EXPECT_EQ(s.overlay.overlay_template_path, "");
    EXPECT_EQ(s.overlay.wm_font_family, "Noto");
}

TEST_F(ConfigFile, FolderFields) {
    struct Case {
        const char* stored;
        // Always five fields: extra entries are dropped and missing ones are empty. An entry that
        // is not text empties its own place without shifting the rest, so in ["a", 3, null, "d"]
        // the "d" stays fourth. Anything but an array gives five empty fields.
        FolderFields expected;
    } cases[] = {
        {R"(["1", "2", "3", "4", "5", "6", "7"])", {"1", "2", "3", "4", "5"}},
        {R"(["C:\\a", " b "])", {"C:\\a", " b ", "", "", ""}},
        {R"("C:\\single")", {}},
        {R"({"0": "a"})", {}},
        {R"(null)", {}},
        {R"([])", {}},
        {R"(["a", 3, null, "d"])", {"a", "", "", "d", ""}},
    };
    for (const Case& c : cases) {
        write_config(std::string("{\"folders\": ") + c.stored + "}");
        EXPECT_EQ(read_startup_settings(load_config()).folders, c.expected) << c.stored;
    }
}

TEST_F(ConfigFile, DamagedOrForeignFilesGiveDefaultsSilently) {
    // Cut-off JSON, an empty file, valid JSON whose top level is not an object, invalid UTF-8,
    // text after the object, and NaN, which JSON does not have.
    for (const char* bytes : {"{\"folders\": [\"C:\\\\a\", ", "", "[1, 2]", "42", "\"text\"", "{\"a\": \"\xFF\"}",
                              "{\"display_font_size\": 12} trailing", "{\"display_font_size\": NaN}"}) {
        write_config(bytes);
        ::testing::internal::CaptureStderr();
        // The file is taken whole or not at all: the row with trailing text does not rescue its
        // font size of 12.
        EXPECT_EQ(load_config(), AppConfig::object()) << bytes;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << bytes;
    }
    // A leading byte order mark is skipped and does not count as damage.
    write_config("\xEF\xBB\xBF{\"display_font_size\": 12}");
    EXPECT_EQ(read_startup_settings(load_config()).display.display_font_size, 12);
}

TEST_F(ConfigFile, TruncatedFileReplacedByFirstWriter) {
    write_config("{\n  \"folders\": [\n    \"C:\\\\old\",\n");
    EXPECT_EQ(read_startup_settings(load_config()).folders, FolderFields{});
    // The update starts from what loading gives, an empty object for this damaged file, so the old
    // folder is gone afterwards. The three folders passed are stored as five, padded with empty
    // text.
    update_config([](AppConfig& c) { set_folder_keys(c, {"C:\\新しい", "", "D:\\x"}); });
    EXPECT_EQ(read_file(config_file()),
              "{\n"
              "  \"folders\": [\n"
              "    \"C:\\\\新しい\",\n"
              "    \"\",\n"
              "    \"D:\\\\x\",\n"
              "    \"\",\n"
              "    \"\"\n"
              "  ]\n"
              "}");
}

TEST_F(ConfigFile, OverlayWriterAppendsItsKeysInTableOrder) {
    write_config(R"({"display_text": "社外秘"})");
    OverlaySettings overlay;
    // Only these two fields leave their defaults, yet the writer has to store all eight of its
    // keys.
    overlay.wm_pos_x_pct = 12.5;
    overlay.overlay_offset_y = -3.0;
    update_config([&](AppConfig& c) { set_overlay_keys(c, overlay); });
    // Whole values of fractional fields keep their decimal point (50.0, -3.0), while the font size
    // is written as a plain 24.
    EXPECT_EQ(read_file(config_file()),
              "{\n"
              "  \"display_text\": \"社外秘\",\n"
              "  \"overlay_watermark_text\": \"SAMPLE\",\n"
              "  \"overlay_watermark_font_family\": \"MS \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF\",\n"
              "  \"overlay_watermark_fontsize\": 24,\n"
              "  \"overlay_watermark_pos_x_pct\": 12.5,\n"
              "  \"overlay_watermark_pos_y_pct\": 50.0,\n"
              "  \"overlay_template_path\": \"\",\n"
              "  \"overlay_offset_x\": 0.0,\n"
              "  \"overlay_offset_y\": -3.0\n"
              "}");
    EXPECT_EQ(read_startup_settings(load_config()).overlay, overlay);
}

TEST_F(ConfigFile, DisplayWriterOnEmptyFileAndRoundTrip) {
    // In order: text, font family, font size, image path. The empty family and the size 0 differ
    // from the defaults and must survive the round trip instead of being replaced by Meiryo and
    // 10.
    DisplaySettings display{"a \"quoted\"\ttext", "", 0, "C:\\画像\\logo.png"};
    update_config([&](AppConfig& c) { set_display_keys(c, display); });
    EXPECT_EQ(read_file(config_file()),
              "{\n"
              "  \"display_text\": \"a \\\"quoted\\\"\\ttext\",\n"
              "  \"display_font_family\": \"\",\n"
              "  \"display_font_size\": 0,\n"
              "  \"image_path\": \"C:\\\\画像\\\\logo.png\"\n"
              "}");
    EXPECT_EQ(read_startup_settings(load_config()).display, display);
}

// Keys of other writers and keys nobody knows keep value and place; a writer's
// own keys are updated where they already stand.
TEST_F(ConfigFile, UnknownAndForeignKeysSurviveInPlace) {
    // "folders" holds the wrong type and sits between foreign keys: the array must replace "x" in
    // that place. The offset stored as the text "7" must not become a number, nor 1.0 become 1.
    write_config(R"({"overlay_offset_x": "7", "window": {"w": 800, "tags": ["a", 1.0]}, "folders": "x", "zz": null})");
    update_config([](AppConfig& c) { set_folder_keys(c, {"/a", "/b", "/c", "/d", "/e"}); });
    // None of the display keys exist yet, so they go to the end, after "zz".
    update_config([](AppConfig& c) { set_display_keys(c, DisplaySettings{"t", "Meiryo", 11, ""}); });
    EXPECT_EQ(read_file(config_file()),
              "{\n"
              "  \"overlay_offset_x\": \"7\",\n"
              "  \"window\": {\n"
              "    \"w\": 800,\n"
              "    \"tags\": [\n"
              "      \"a\",\n"
              "      1.0\n"
              "    ]\n"
              "  },\n"
              "  \"folders\": [\n"
              "    \"/a\",\n"
              "    \"/b\",\n"
              "    \"/c\",\n"
              "    \"/d\",\n"
              "    \"/e\"\n"
              "  ],\n"
              "  \"zz\": null,\n"
              "  \"display_text\": \"t\",\n"
              "  \"display_font_family\": \"Meiryo\",\n"
              "  \"display_font_size\": 11,\n"
              "  \"image_path\": \"\"\n"
              "}");
    // No temporary file is left beside config.json.
    EXPECT_EQ(std::distance(fs::directory_iterator(data_dir()), fs::directory_iterator()), 1);
}

// The cache window's check box: on unless a stored false says otherwise, read
// alike by the window's start and by lumerith-search (which must not make the
// data folder to find out); written by read-modify-write.
TEST_F(ConfigFile, TextCacheSwitch) {
    // Has to run before the first write_config, while the data folder does not exist; otherwise
    // the next check would say nothing about this call.
    EXPECT_TRUE(stored_text_cache_enabled());
    EXPECT_FALSE(fs::exists(data_dir()));
    struct Case {
        const char* stored;
        // Only a real boolean false switches the cache off. The number 0, the text "false" and
        // unreadable files leave it on, unlike the numeric settings, which convert between types.
        bool enabled;
    } cases[] = {{"{}", true},
                 {R"({"text_cache_enabled": false})", false},
                 {R"({"text_cache_enabled": true})", true},
                 {R"({"text_cache_enabled": 0})", true},
                 {R"({"text_cache_enabled": "false"})", true},
                 {"[false]", true},
                 {"{broken", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        write_config(c.stored);
        EXPECT_EQ(read_startup_settings(load_config()).text_cache_enabled, c.enabled);
        // Two separate entry points read the same key, so each row is put to both; a difference
        // would let the window and the search program disagree.
        EXPECT_EQ(stored_text_cache_enabled(), c.enabled);
    }
    write_config(R"({"display_text": "社外秘", "zz": [1]})");
    update_config([](AppConfig& c) { set_text_cache_key(c, false); });
    EXPECT_EQ(read_file(config_file()),
              "{\n  \"display_text\": \"社外秘\",\n  \"zz\": [\n    1\n  ],\n  \"text_cache_enabled\": false\n}");
    EXPECT_FALSE(stored_text_cache_enabled());
    update_config([](AppConfig& c) { set_text_cache_key(c, true); });
    EXPECT_TRUE(stored_text_cache_enabled());
    // Switching back on stores true under the existing key: display_text, zz and
    // text_cache_enabled make three. Removing the key would give the same switch state but only
    // two.
    EXPECT_EQ(load_config().size(), 3u);
}

// Windows lets only privileged users make symbolic links, and mingw-w64's
// std::filesystem cannot make them at all.
#ifndef _WIN32
TEST_F(ConfigFile, WriteThroughLinkReplacesTheLinkedFile) {
    const std::string real = tmp_.create("elsewhere/config.json", "{\"zz\": 1}");
    // The link needs an existing parent folder, and nothing has created it so far in this test.
    fs::create_directories(data_dir());
    fs::create_symlink(real, config_file());
    update_config([](AppConfig& c) { c["folders"] = Json::array(); });
    // Putting a finished new file in place of config.json itself would turn the link into a
    // regular file and leave the linked one with its old content; this check and the next rule out
    // both.
    EXPECT_TRUE(fs::is_symlink(config_file()));
    EXPECT_EQ(read_file(real), "{\n  \"zz\": 1,\n  \"folders\": []\n}");
}
#endif

}  // namespace
}  // namespace lumerith
