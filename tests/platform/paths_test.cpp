#include <gtest/gtest.h>

#include "platform/paths.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

TEST(Paths, JoinByTheWindowsRules) {
    struct Case {
        const char* left;
        const char* right;
        const char* joined;
    } cases[] = {
        {R"(C:\data)", "a.pdf", R"(C:\data\a.pdf)"},
        {R"(C:\data\)", "a.pdf", R"(C:\data\a.pdf)"},   // trailing backslash: not doubled
        {"C:/data/", "a.pdf", "C:/data/a.pdf"},         // trailing slash
        {"C:/data", "a.pdf", R"(C:/data\a.pdf)"},       // typed forward slashes stay
        {"C:", "a.pdf", "C:a.pdf"},                     // bare drive
        {"z:", "a.pdf", "z:a.pdf"},
        {"1:", "a.pdf", R"(1:\a.pdf)"},                 // not a drive letter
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
        {".csv", ""},          // leading dots do not count
        {"..csv", ""},
        {".hidden.txt", ".txt"},
        {"README", ""},
        {"name.", "."},
        {"/dir.d/file", ""},   // a dot in a folder name is no extension
        {"x.ＴＸＴ", ".ｔｘｔ"},
    };
    for (const Case& c : cases) EXPECT_EQ(file_extension(c.path), c.ext) << c.path;
    EXPECT_EQ(base_name("/a/b/見積.txt"), "見積.txt");
    EXPECT_EQ(base_name("plain"), "plain");
}

// The two existence tests differ only for a folder; neither throws for a
// path the file system cannot answer.
TEST(Paths, FileExistsAndRegularFileExists) {
    testing::TempDir d;
    const std::string file = d.create("見積/a.pdf", "x");
    struct Case {
        std::string path;
        bool exists;
        bool regular;
    } cases[] = {
        {file, true, true},
        {d.str() + "/見積", true, false},
        {d.str() + "/gone.pdf", false, false},
        {file + "/below-a-file", false, false},
        {"", false, false},
        {std::string(5000, 'a'), false, false},  // longer than the system allows
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_exists(c.path), c.exists) << c.path.substr(0, 80);
        EXPECT_EQ(regular_file_exists(c.path), c.regular) << c.path.substr(0, 80);
    }
}

}  // namespace
}  // namespace lumerith
