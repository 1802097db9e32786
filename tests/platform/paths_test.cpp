#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/paths.h"

namespace lumerith {
namespace {

TEST(Paths, JoinByTheWindowsRules) {
    struct Case {
        const char* left;
        const char* right;
        const char* joined;
    } cases[] = {
        {R"(C:\data)", "a.pdf", R"(C:\data\a.pdf)"},
        {R"(C:\data\)", "a.pdf", R"(C:\data\a.pdf)"},  // trailing backslash: not doubled
        {"C:/data/", "a.pdf", "C:/data/a.pdf"},        // trailing slash
        {"C:/data", "a.pdf", R"(C:/data\a.pdf)"},      // typed forward slashes stay
        {"C:", "a.pdf", "C:a.pdf"},                    // bare drive
        {"z:", "a.pdf", "z:a.pdf"},
        {"1:", "a.pdf", R"(1:\a.pdf)"},  // not a drive letter
        {R"(\\server\share)", "x", R"(\\server\share\x)"},
        {"", "a.pdf", "a.pdf"},
        {"rel", "sub", R"(rel\sub)"},
    };
    for (const Case& c : cases) EXPECT_EQ(join_windows(c.left, c.right), c.joined) << c.left;
}

TEST(Paths, NativeJoinOnThisSystem) {
#ifndef _WIN32
    EXPECT_EQ(join_native("/tmp/x", "a.txt"), "/tmp/x/a.txt");
    EXPECT_EQ(join_native("/tmp/x/", "a.txt"), "/tmp/x/a.txt");
    EXPECT_EQ(join_native("rel", "a.txt"), "rel/a.txt");
#endif
}

TEST(Paths, ExtensionAndBaseName) {
    struct Case {
        const char* path;
        const char* ext;
    } cases[] = {
        {"/a/b/report.pdf", ".pdf"},
        {"REPORT.PDF", ".pdf"},
        {"archive.tar.gz", ".gz"},
        {".csv", ""},  // leading dots do not count
        {"..csv", ""},
        {".hidden.txt", ".txt"},
        {"README", ""},
        {"name.", "."},
        {"/dir.d/file", ""},  // a dot in a folder name is no extension
        {"x.ＴＸＴ", ".ｔｘｔ"},
    };
    for (const Case& c : cases) EXPECT_EQ(file_extension(c.path), c.ext) << c.path;
    EXPECT_EQ(base_name("/a/b/見積.txt"), "見積.txt");
    EXPECT_EQ(base_name("plain"), "plain");
}

// The two existence tests differ only for a folder; neither throws for a
// path the file system cannot answer. (Portable: this file runs on Windows too.)
TEST(Paths, FileExistsAndRegularFileExists) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() /
        ("lumerith-paths-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::string folder = utf8_path(dir) + "/見積";
    const std::string file = folder + "/a.pdf";
    fs::create_directories(fs_path(folder));
    std::ofstream(fs_path(file)) << "x";
    struct Case {
        std::string path;
        bool exists;
        bool regular;
    } cases[] = {
        {file, true, true},
        {folder, true, false},
        {folder + "/gone.pdf", false, false},
        {file + "/below-a-file", false, false},
        {"", false, false},
        {std::string(5000, 'a'), false, false},  // longer than the system allows
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_exists(c.path), c.exists) << c.path.substr(0, 80);
        EXPECT_EQ(regular_file_exists(c.path), c.regular) << c.path.substr(0, 80);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace lumerith
