// The cache from lumerith-search: its switches, and the cases that need
// another user than root: a file whose permission was taken away after it was
// cached, a cache folder that cannot be written, a cache file that cannot be
// opened or removed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cache_fixture.h"
#include "support/pdf_builder.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace lumerith::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs the binary through env, so the variables reach the child alone and the test's own
// environment stays as it is. env takes NAME=value words up to the first word that is not one and
// runs that, so the pairs in env must come before the binary and args after it.
ProcessResult search(const std::string& cache_home, std::vector<std::string> args,
                     const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv{"env", "XDG_CACHE_HOME=" + cache_home};
    argv.insert(argv.end(), env.begin(), env.end());
    argv.push_back(LUMERITH_SEARCH_BIN);
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv);
}

TEST(CacheCommandLine, Switches) {
    const TempDir cache, docs;
    write_pdf(docs.str() + "/a.pdf", {text_page({"key one"})});
    write_pdf(docs.str() + "/b.pdf", {text_page({"no hit"})});
    const std::string store = cache.str() + "/lumerith";

    const ProcessResult no_cache =
        search(cache.str(), {"--no-cache", "--cache-stats", "--keywords", "key", docs.str()});
    EXPECT_EQ(no_cache.exit_code, 0) << no_cache.err;
    EXPECT_EQ(no_cache.err, "text cache: off\n");
    EXPECT_FALSE(fs::exists(store));
    const ProcessResult env_off =
        search(cache.str(), {"--cache-stats", "--keywords", "key", docs.str()}, {"LUMERITH_CACHE=off"});
    EXPECT_EQ(env_off.err, "text cache: off\n");
    EXPECT_FALSE(fs::exists(store));
    EXPECT_EQ(csv_rows(env_off.out), csv_rows(no_cache.out));

    const ProcessResult fill = search(cache.str(), {"--cache-stats", "--keywords", "key", docs.str()});
    EXPECT_THAT(fill.err, HasSubstr("text cache: 2 entries, "));
    EXPECT_THAT(fill.err, HasSubstr("this search: 0 hits, 2 misses\n"));
    const ProcessResult warm = search(cache.str(), {"--cache-stats", "--keywords", "key", docs.str()});
    EXPECT_THAT(warm.err, HasSubstr("this search: 2 hits, 0 misses\n"));
    EXPECT_EQ(csv_rows(warm.out), csv_rows(no_cache.out));
    EXPECT_EQ(warm.exit_code, 0);

    // Cleared alone, even with the cache turned off for searching.
    const ProcessResult clear = search(cache.str(), {"--cache-clear"}, {"LUMERITH_CACHE=off"});
    EXPECT_EQ(clear.exit_code, 0) << clear.err;
    const ProcessResult stats = search(cache.str(), {"--cache-stats"});
    EXPECT_THAT(stats.err, HasSubstr("text cache: 0 entries, "));

    const ProcessResult help = run_process({LUMERITH_SEARCH_BIN, "--help"});
    for (const char* option : {"--no-cache", "--cache-stats", "--cache-clear", "LUMERITH_CACHE=off"})
        EXPECT_THAT(help.out, HasSubstr(option));
}

// The window's check box "キャッシュを使う", stored as text_cache_enabled in
// config.json, holds for lumerith-search too: off, it searches as with
// --no-cache (the same rows, nothing kept); on or absent, it fills the cache.
TEST(CacheCommandLine, TheWindowsSwitchInConfigJsonTurnsItOff) {
    const TempDir cache, docs, appdata;
    write_pdf(docs.str() + "/a.pdf", {text_page({"key one"})});
    const std::string store = cache.str() + "/lumerith";
    const std::string env = "APPDATA=" + appdata.str();
    const ProcessResult reference = search(cache.str(), {"--no-cache", "--keywords", "key", docs.str()}, {env});
    appdata.create("Corvanta/FileSearchTool/config.json", R"({"display_text": "x", "text_cache_enabled": false})");
    const ProcessResult off = search(cache.str(), {"--cache-stats", "--keywords", "key", docs.str()}, {env});
    EXPECT_EQ(off.exit_code, 0) << off.err;
    EXPECT_EQ(off.err, "text cache: off\n");
    EXPECT_EQ(csv_rows(off.out), csv_rows(reference.out));
    EXPECT_FALSE(fs::exists(store));

    appdata.create("Corvanta/FileSearchTool/config.json", R"({"text_cache_enabled": true})");
    const ProcessResult on = search(cache.str(), {"--cache-stats", "--keywords", "key", docs.str()}, {env});
    EXPECT_THAT(on.err, HasSubstr("text cache: 1 entries, "));
    EXPECT_EQ(csv_rows(on.out), csv_rows(reference.out));
    // LUMERITH_CACHE=off still turns it off whatever the file says.
    const ProcessResult env_off =
        search(cache.str(), {"--cache-stats", "--keywords", "key", docs.str()}, {env, "LUMERITH_CACHE=off"});
    EXPECT_EQ(env_off.err, "text cache: off\n");
    // Looking for the switch makes no data folder.
    const TempDir bare;
    const ProcessResult none = search(cache.str(), {"--keywords", "key", docs.str()}, {"APPDATA=" + bare.str()});
    EXPECT_EQ(none.exit_code, 0) << none.err;
    EXPECT_FALSE(fs::exists(bare.path() / "Corvanta"));
}

// setpriv gives up the user, the group and the supplementary groups before env starts the binary;
// a group left over from root could still open a file meant to be refused. Changing user this way
// needs the tests to run as root.
std::vector<std::string> as_nobody(const std::string& cache_home, const std::string& bin,
                                   std::vector<std::string> args) {
    std::vector<std::string> argv{
        "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "env", "XDG_CACHE_HOME=" + cache_home, bin};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// Replaces the mode with 0755. Others need the execute bit to pass through a folder, and they get
// no write bit, which the read-only cache folder below relies on.
void open_to_all(const fs::path& p) {
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec);
}

// Root reads everything: the user who loses the right to read a file is nobody.
TEST(CacheCommandLine, AFileNoLongerReadableFailsAsWithoutTheCache) {
    const TempDir work, bin_dir;
    open_to_all(work.path());
    const std::string bin = copy_runnable_by_anyone(LUMERITH_SEARCH_BIN, bin_dir);
    const std::string docs = work.mkdir("docs");
    open_to_all(docs);
    const std::string secret = docs + "/secret.pdf";
    write_pdf(secret, {text_page({"key secret text"})});
    write_pdf(docs + "/open.pdf", {text_page({"key open text"})});
    for (const auto& f : fs::directory_iterator(docs)) open_to_all(f.path());
    const std::string cache_home = work.mkdir("cache");
    fs::permissions(cache_home, fs::perms::all);

    const ProcessResult fill = run_process(as_nobody(cache_home, bin, {"--cache-stats", "--keywords", "key", docs}));
    ASSERT_EQ(fill.exit_code, 0) << fill.err;
    ASSERT_THAT(fill.out, HasSubstr("key secret text"));
    ASSERT_THAT(fill.err, HasSubstr("2 misses"));

    fs::permissions(secret, fs::perms::none);
    const ProcessResult cold = run_process(as_nobody(cache_home, bin, {"--no-cache", "--keywords", "key", docs}));
    const ProcessResult warm = run_process(as_nobody(cache_home, bin, {"--cache-stats", "--keywords", "key", docs}));
    EXPECT_EQ(warm.exit_code, cold.exit_code);
    EXPECT_EQ(warm.exit_code, 2);
    EXPECT_EQ(csv_rows(warm.out), csv_rows(cold.out));
    EXPECT_THAT(warm.out, Not(HasSubstr("secret text")));
    EXPECT_THAT(warm.err, HasSubstr(cold.err));  // the same failure line, then the cache's figures
    EXPECT_THAT(warm.err, HasSubstr(secret));
    EXPECT_THAT(warm.err, HasSubstr("1 hits, 0 misses"));
}

// A cache folder this user cannot write: the search runs without the cache,
// with one line that says so.
TEST(CacheCommandLine, ACacheThatCannotOpenIsOffForTheSearch) {
    const TempDir work, bin_dir;
    open_to_all(work.path());
    const std::string bin = copy_runnable_by_anyone(LUMERITH_SEARCH_BIN, bin_dir);
    const std::string docs = work.mkdir("docs");
    open_to_all(docs);
    write_pdf(docs + "/a.pdf", {text_page({"key text"})});
    open_to_all(docs + "/a.pdf");
    const std::string cache_home = work.mkdir("readonly");
    open_to_all(cache_home);  // root's, readable by all, writable by none else

    const ProcessResult cold = run_process(as_nobody(cache_home, bin, {"--no-cache", "--keywords", "key", docs}));
    const ProcessResult r = run_process(as_nobody(cache_home, bin, {"--keywords", "key", docs}));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(csv_rows(r.out), csv_rows(cold.out));
    EXPECT_THAT(
        r.err, ::testing::MatchesRegex("lumerith-search: the text cache is off for this search: cannot open [^\n]*\n"));
}

// Whether any file in `folder` holds `text`: the documents' words left on disk.
bool any_file_holds(const std::string& folder, const std::string& text) {
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(folder, ec)) {
        std::ifstream in(f.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find(text) != std::string::npos) return true;
    }
    return false;
}

// --cache-clear leaves none of the documents' text on disk: a file the cache
// cannot use is moved aside and goes too, and a file it cannot open is removed
// as it is. When the files cannot be removed it says so and fails.
TEST(CacheCommandLine, ClearLeavesNoTextBehindOrFails) {
    const TempDir work, bin_dir;
    open_to_all(work.path());
    const std::string bin = copy_runnable_by_anyone(LUMERITH_SEARCH_BIN, bin_dir);
    const std::string docs = work.mkdir("docs");
    open_to_all(docs);
    write_pdf(docs + "/a.pdf", {text_page({"key secret text"})});
    open_to_all(docs + "/a.pdf");
    const std::string secret = "key secret text";

    // Filled by root; the file's header then refuses its schema format.
    {
        const std::string home = work.mkdir("unusable");
        const std::string store = home + "/lumerith";
        ASSERT_EQ(search(home, {"--keywords", "key", docs}).exit_code, 0);
        ASSERT_TRUE(any_file_holds(store, secret));
        {
            std::fstream f(store + "/text-units.sqlite3", std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(47);
            f.put('\xfb');
        }
        const ProcessResult clear = search(home, {"--cache-clear"});
        EXPECT_EQ(clear.exit_code, 0) << clear.err;
        EXPECT_FALSE(any_file_holds(store, secret));
    }
    // Filled by root, in a folder that nobody may change, the files root's
    // alone: nobody opens the cache as little as he can remove it.
    for (const bool folder_is_nobodys : {true, false}) {
        SCOPED_TRACE(folder_is_nobodys ? "removable" : "not removable");
        const std::string home = work.mkdir(folder_is_nobodys ? "nobodys" : "roots");
        const std::string store = home + "/lumerith";
        ASSERT_EQ(search(home, {"--keywords", "key", docs}).exit_code, 0);
        open_to_all(home);
        open_to_all(store);
        if (folder_is_nobodys) {
            ASSERT_EQ(run_process({"chown", "nobody", store}).exit_code, 0);
        }
        const ProcessResult clear = run_process(as_nobody(home, bin, {"--cache-clear"}));
        if (folder_is_nobodys) {
            EXPECT_EQ(clear.exit_code, 0) << clear.err;
            EXPECT_FALSE(any_file_holds(store, secret));
        } else {
            EXPECT_EQ(clear.exit_code, 2);
            EXPECT_EQ(clear.err, "lumerith-search: the text cache could not be cleared: cannot remove " + store +
                                     "/text-units.sqlite3: Permission denied\nlumerith-search: the text cache is off "
                                     "for this search: cannot open " +
                                     store + "/text-units.sqlite3: unable to open database file\n");
            EXPECT_TRUE(any_file_holds(store, secret));
        }
    }
}

}  // namespace
}  // namespace lumerith::testing
