// File collection: the candidate files below the folders of a search.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "formats/formats.h"
#include "platform/paths.h"
#include "search/collect.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

std::vector<std::string> names_of(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const std::string& p : paths) out.push_back(fs::path(p).filename().string());
    return out;
}

TEST(CollectFiles, DepthFirstFolderBeforeItsSubFolders) {
    TempDir d;
    d.create("top.txt", "x");
    d.create("sub1/b.txt", "x");
    d.create("sub1/deep/c.txt", "x");
    d.create("sub2/e.md", "x");
    const auto found = names_of(collect_files({d.str()}));
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0], "top.txt");
    const auto b = std::find(found.begin(), found.end(), "b.txt");
    ASSERT_NE(b, found.end());
    EXPECT_EQ(*(b + 1), "c.txt");  // sub1 is walked completely before sub2
}

TEST(CollectFiles, TargetExtensionsOnly) {
    TempDir d;
    for (const char* name : {"a.PDF", "b.Docx", "c.xlsx", "d.pptx", "e.csv", "f.TXT", "g.md", "h.html", "i.htm",
                             "j.xml", ".csv", "noext", "k.doc", "l.json", "m.txt.bak"})
        d.create(name, "x");
    auto found = names_of(collect_files({d.str()}));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"a.PDF", "b.Docx", "c.xlsx", "d.pptx", "e.csv", "f.TXT", "g.md",
                                               "h.html", "i.htm", "j.xml", "k.doc"}));
}

// The typed text stays as it is; below it names are joined by the system's rule
// (join_native: "\\" on Windows).
TEST(CollectFiles, PathsKeepTheTypedFolderText) {
    TempDir d;
    d.create("sub/a.txt", "x");
    EXPECT_EQ(collect_files({d.str() + "/"}), (std::vector<std::string>{join_native(d.str() + "/sub", "a.txt")}));
    EXPECT_EQ(collect_files({d.str() + "/sub"}), (std::vector<std::string>{join_native(d.str() + "/sub", "a.txt")}));
}

TEST(CollectFiles, DuplicatesKeptAndBadFoldersSkipped) {
    TempDir d;
    d.create("sub/a.txt", "x");
    const std::string file = d.create("plain.txt", "x");
    const std::string sub = join_native(d.str(), "sub");
    const auto found = collect_files({sub, "/no/such/folder", file, d.str()});
    // sub's file twice: once for the sub-folder typed, once inside the parent.
    EXPECT_EQ(std::count(found.begin(), found.end(), join_native(sub, "a.txt")), 2);
    EXPECT_EQ(std::count(found.begin(), found.end(), file), 1);
}

// A search that goes while its folders are walked stops the walk: no folder
// is listed once the flag is set.
TEST(CollectFiles, AWalkStopsOnceTheSearchIsGoing) {
    TempDir d;
    d.create("a.txt", "x");
    d.create("sub/b.txt", "x");
    std::atomic<bool> cancel{false};
    EXPECT_EQ(collect_files({d.str()}, nullptr, &cancel).size(), 2u);
    cancel = true;
    std::vector<std::string> unlistable;
    EXPECT_TRUE(collect_files({d.str(), "/no/such/folder"}, &unlistable, &cancel).empty());
    EXPECT_TRUE(unlistable.empty());
}

// Windows lets only privileged users make symbolic links, and mingw-w64's
// std::filesystem cannot make them at all.
#ifndef _WIN32
TEST(CollectFiles, LinkedFolderNotWalkedLinkedFileCollected) {
    TempDir d;
    d.create("real/inside.txt", "x");
    const std::string outside = d.create("elsewhere/target.txt", "x");
    const std::string top = d.mkdir("top");
    fs::create_directory_symlink(d.path() / "real", fs::path(top) / "linkdir");
    fs::create_symlink(outside, fs::path(top) / "link.txt");
    fs::create_symlink(d.path() / "missing.txt", fs::path(top) / "broken.txt");
    auto found = names_of(collect_files({top}));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"broken.txt", "link.txt"}));
}
#endif

}  // namespace
}  // namespace lumerith
