// The shared index from end to end: real lumerith-search processes, each with
// a local cache folder of its own (another desktop), against a real server.
// Whatever the index holds, a search gives the rows and failure lines of a
// search that reads every file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

#include "cache/pg_server.h"
#include "cache_fixture.h"
#include "support/pdf_builder.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace lumerith::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string OFF_LINE = "lumerith-search: shared index off, searching without it: ";

// The error stream without the --cache-stats line: the failure lines.
std::string failures_of(const std::string& err) {
    std::string out;
    std::size_t at = 0;
    while (at < err.size()) {
        std::size_t end = err.find('\n', at);
        end = end == std::string::npos ? err.size() : end + 1;
        const std::string line = err.substr(at, end - at);
        if (!line.starts_with("text cache: ")) out += line;
        at = end;
    }
    return out;
}

struct Counts {
    long hits = -1;
    long misses = -1;
};

Counts counts_of(const std::string& err) {
    Counts c;
    const std::size_t at = err.find("this search: ");
    if (at != std::string::npos) std::sscanf(err.c_str() + at, "this search: %ld hits, %ld misses", &c.hits, &c.misses);
    return c;
}

// The tests' paths are UTF-8 (on Windows a plain std::string path would be
// read in the ANSI code page).
fs::path u8(const std::string& path) { return fs::u8path(path); }

void open_to_all(const fs::path& p) {
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec);
}
void open_to_all(const std::string& p) { open_to_all(u8(p)); }

class PgEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        open_to_all(work_.path());
#ifdef _WIN32
        // Beside its DLLs; Windows tests run no code as another user.
        bin_ = LUMERITH_SEARCH_BIN;
#else
        bin_ = copy_runnable_by_anyone(LUMERITH_SEARCH_BIN, bin_dir_);
#endif
    }

    // Every reader's fixtures, the real Japanese documents of tests/data and
    // samples/, under Japanese folder and file names; readable by all.
    std::string write_tree() {
        const std::string root = work_.mkdir("共有");
        write_reader_fixtures(work_, "共有/検証");
        const std::string mitsumori = work_.mkdir("共有/見積");
        const char* names[][2] = {{"real_ja.pdf", "見積書_第3版.pdf"},
                                  {"real_ja.docx", "議事録.docx"},
                                  {"real_ja.xlsx", "売上集計.xlsx"},
                                  {"real_ja.pptx", "提案資料.pptx"},
                                  {"real_ja_sheet.pdf", "表計算の印刷.pdf"}};
        for (const auto& [from, to] : names)
            fs::copy_file(fs::path(LUMERITH_TEST_DATA_DIR) / from, u8(mitsumori) / fs::u8path(to));
        fs::copy(fs::path(LUMERITH_SOURCE_DIR) / "samples", u8(root) / fs::u8path("サンプル"),
                 fs::copy_options::recursive);
        for (const auto& e : fs::recursive_directory_iterator(u8(root))) open_to_all(e.path());
        open_to_all(root);
        return root;
    }

    // A desktop: a local cache folder of its own, empty until it searches.
    std::string desktop(const std::string& name) {
        const std::string home = work_.mkdir("home-" + name);
        fs::permissions(u8(home), fs::perms::all);
        return home;
    }

    std::vector<std::string> argv(const std::string& home, const std::vector<std::string>& args,
                                  const std::vector<std::string>& env = {}, bool as_nobody = false) const {
        std::vector<std::string> v;
        if (as_nobody) v = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        v.insert(v.end(), {"env", "-u", "LUMERITH_INDEX_URL", "-u", "LUMERITH_CACHE", "XDG_CACHE_HOME=" + home,
                           "APPDATA=" + home + "/data"});
        v.insert(v.end(), env.begin(), env.end());
        v.push_back(bin_);
        v.insert(v.end(), args.begin(), args.end());
        return v;
    }

    ProcessResult search(const std::string& home, const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {}, bool as_nobody = false) const {
#ifdef _WIN32
        (void)as_nobody;
        std::vector<std::string> command{bin_};
        command.insert(command.end(), args.begin(), args.end());
        std::vector<std::string> changes{"LUMERITH_INDEX_URL", "LUMERITH_CACHE", "LOCALAPPDATA=" + home,
                                         "APPDATA=" + home + "/data"};
        changes.insert(changes.end(), env.begin(), env.end());
        return run_process(command, changes);
#else
        return run_process(argv(home, args, env, as_nobody));
#endif
    }

    ProcessResult indexed(const std::string& home, const std::string& tree, bool as_nobody = false) const {
        return search(home,
                      {"--index", server_.url(), "--cache-stats", "--mode", "OR", "--keywords", BROAD_KEYWORDS, tree},
                      {}, as_nobody);
    }

    ProcessResult cold(const std::string& tree, bool as_nobody = false) {
        return search(desktop("cold" + std::to_string(++colds_)),
                      {"--no-cache", "--mode", "OR", "--keywords", BROAD_KEYWORDS, tree}, {}, as_nobody);
    }

    PgServer server_;
    TempDir work_, bin_dir_;
    std::string bin_;
    int colds_ = 0;
};

void expect_same_search(const ProcessResult& got, const ProcessResult& cold) {
    EXPECT_EQ(got.exit_code, cold.exit_code) << got.err;
    EXPECT_EQ(csv_rows(got.out), csv_rows(cold.out));
    EXPECT_EQ(failures_of(got.err), cold.err);
}

TEST_F(PgEndToEnd, ADesktopFillsAndAnotherSearchesWarmParsingNothing) {
    LUMERITH_START_PG(server_);
    const std::string tree = write_tree();
    const ProcessResult reference = cold(tree);
    ASSERT_THAT(reference.out, HasSubstr("見積書_第3版.pdf"));
    ASSERT_THAT(reference.err, HasSubstr("locked.pdf"));  // failure lines are part of what must match

    const std::string home_a = desktop("a"), home_b = desktop("b");
    const ProcessResult a = indexed(home_a, tree);
    expect_same_search(a, reference);
    const Counts filled = counts_of(a.err);
    EXPECT_EQ(filled.hits, 0) << a.err;
    EXPECT_GT(filled.misses, 10) << a.err;

    // Desktop B, its own cache folder empty, the server named by the environment.
    const ProcessResult b = search(home_b, {"--cache-stats", "--mode", "OR", "--keywords", BROAD_KEYWORDS, tree},
                                   {"LUMERITH_INDEX_URL=" + server_.url()});
    EXPECT_EQ(b.out.substr(b.out.find('\n')), a.out.substr(a.out.find('\n')));  // the same CSV bytes
    expect_same_search(b, reference);
    // Every file A kept came from the server: B's readers parsed none.
    const Counts warm = counts_of(b.err);
    EXPECT_EQ(warm.hits, filled.misses) << b.err;
    EXPECT_EQ(warm.misses, 0) << b.err;
    // With a server set, the server is the cache: no local one was made.
#ifdef _WIN32
    const std::string local_cache = "/Lumerith";
#else
    const std::string local_cache = "/lumerith";
#endif
    EXPECT_FALSE(fs::exists(fs::u8path(home_a + local_cache)));
    EXPECT_FALSE(fs::exists(fs::u8path(home_b + local_cache)));

    // The same server from index.json in the data folder.
    const std::string data_folder = home_b + "/data/Corvanta/FileSearchTool";
    fs::create_directories(u8(data_folder));
    {
        std::FILE* f = std::fopen((data_folder + "/index.json").c_str(), "w");
        ASSERT_TRUE(f);
        std::fprintf(f, "{\"url\": \"%s\"}\n", server_.url().c_str());
        std::fclose(f);
    }
    const ProcessResult from_file =
        search(home_b, {"--cache-stats", "--mode", "OR", "--keywords", BROAD_KEYWORDS, tree});
    expect_same_search(from_file, reference);
    EXPECT_EQ(counts_of(from_file.err).hits, filled.misses) << from_file.err;

    // --cache-clear empties this desktop's cache, never the team's index.
    const ProcessResult cleared = search(home_b, {"--index", server_.url(), "--cache-clear"});
    EXPECT_EQ(cleared.exit_code, 0) << cleared.err;
    EXPECT_EQ(counts_of(indexed(home_b, tree).err).hits, filled.misses);

    // --no-cache and LUMERITH_CACHE=off turn the index off too: every file is read.
    const ProcessResult no_cache = search(home_b, {"--index", server_.url(), "--no-cache", "--cache-stats", "--mode",
                                                   "OR", "--keywords", BROAD_KEYWORDS, tree});
    EXPECT_THAT(no_cache.err, HasSubstr("text cache: off\n"));
    expect_same_search(no_cache, reference);
    const ProcessResult env_off = search(home_b, {"--cache-stats", "--mode", "OR", "--keywords", BROAD_KEYWORDS, tree},
                                         {"LUMERITH_INDEX_URL=" + server_.url(), "LUMERITH_CACHE=off"});
    EXPECT_THAT(env_off.err, HasSubstr("text cache: off\n"));
    expect_same_search(env_off, reference);
    const ProcessResult help = run_process({bin_, "--help"});
    EXPECT_THAT(help.out, HasSubstr("--index URL"));
}

// The index keeps the text as read: searches under any ignore choice fold it
// as they match, warm from the server as cold.
TEST_F(PgEndToEnd, WarmSearchesUnderTheIgnoreChoicesEqualColdOnes) {
    LUMERITH_START_PG(server_);
    const std::string tree = write_tree();
    const std::string home = desktop("fold");
    const Counts filled = counts_of(indexed(home, tree).err);
    const std::vector<std::vector<std::string>> choices = {
        {"-i"}, {"--ignore-width"}, {"--ignore-kana"}, {"--ignore-case", "--ignore-width", "--ignore-kana"}};
    for (const std::vector<std::string>& c : choices) {
        SCOPED_TRACE(c.back());
        std::vector<std::string> cold_args{"--no-cache"};
        std::vector<std::string> warm_args{"--index", server_.url(), "--cache-stats"};
        for (auto* args : {&cold_args, &warm_args}) {
            args->insert(args->end(), c.begin(), c.end());
            args->insert(args->end(), {"--mode", "OR", "--keywords", BROAD_KEYWORDS, tree});
        }
        const ProcessResult cold_search = search(desktop("cold" + std::to_string(++colds_)), cold_args);
        const ProcessResult warm = search(home, warm_args);
        expect_same_search(warm, cold_search);
        EXPECT_EQ(counts_of(warm.err).hits, filled.misses) << warm.err;
        EXPECT_EQ(counts_of(warm.err).misses, 0) << warm.err;
    }
}

TEST_F(PgEndToEnd, AFileChangedBetweenTheSearchesGivesItsNewRows) {
    LUMERITH_START_PG(server_);
    const std::string tree = write_tree();
    const std::string changed = tree + "/見積/見積書_第3版.pdf";
    const ProcessResult a = indexed(desktop("a"), tree);
    ASSERT_EQ(counts_of(a.err).hits, 0) << a.err;

    write_pdf(changed, {text_page({"key revised quote v4", "a new line"})});  // the test PDFs hold Latin text
    open_to_all(changed);
    const ProcessResult reference = cold(tree);
    ASSERT_THAT(reference.out, HasSubstr("revised quote v4"));
    const ProcessResult b = indexed(desktop("b"), tree);
    expect_same_search(b, reference);
    // The changed file alone was read again.
    EXPECT_EQ(counts_of(b.err).misses, 1) << b.err;
    EXPECT_EQ(counts_of(b.err).hits, counts_of(a.err).misses - 1) << b.err;
}

#ifndef _WIN32
// Root reads everything: B's user, who may not read one file, is nobody.
TEST_F(PgEndToEnd, AFileUnreadableToBFailsAsInAColdSearch) {
    LUMERITH_START_PG(server_);
    const std::string tree = write_tree();
    const std::string secret = tree + "/検証/doc.docx";
    const ProcessResult a = indexed(desktop("a"), tree);
    ASSERT_THAT(a.out, HasSubstr("key in Word"));

    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);  // root's alone
    // And a folder B may not list: its five documents stay out of B's search.
    const std::string hidden = tree + "/見積";
    fs::permissions(hidden, fs::perms::owner_all);
    const std::string entries = server_.sql("SELECT count(*) FROM lumerith_entries");
    const ProcessResult reference = cold(tree, true);
    ASSERT_THAT(reference.err, HasSubstr("doc.docx"));
    ASSERT_THAT(reference.err, HasSubstr("cannot list the folder " + hidden));
    const ProcessResult b = indexed(desktop("b"), tree, true);
    expect_same_search(b, reference);
    EXPECT_THAT(b.out, Not(HasSubstr("key in Word")));
    // Every other file came from the index; the refused one was not served.
    EXPECT_EQ(counts_of(b.err).hits, counts_of(a.err).misses - 1 - 5) << b.err;
    EXPECT_EQ(counts_of(b.err).misses, 0) << b.err;
    // What B could not see is still the team's: no entry went.
    EXPECT_EQ(server_.sql("SELECT count(*) FROM lumerith_entries"), entries);
}

#endif

TEST_F(PgEndToEnd, TheServerStoppedMidSearchLeavesOneLineAndTheColdRows) {
    LUMERITH_START_PG(server_);
    // Enough documents that the search outlasts the moment the server stops.
    const std::string tree = work_.mkdir("大量");
    constexpr int FILES = 400;
    for (int i = 0; i < FILES; ++i) {
        const std::string path = tree + "/報告書_" + std::to_string(i) + ".pdf";
        write_pdf(path, {text_page({"key report " + std::to_string(i), "second line a"}), text_page({"page two e"})});
        open_to_all(path);
    }
    open_to_all(tree);
    // Searched after the tree: its failure line comes after the index went off.
    const std::string broken = work_.mkdir("壊れ");
    work_.create("壊れ/壊れ.pdf", "not a PDF");
    open_to_all(broken + "/壊れ.pdf");
    open_to_all(broken);
    const std::vector<std::string> args{"--mode", "OR", "--keywords", BROAD_KEYWORDS, tree, broken};
    std::vector<std::string> cold_args{"--no-cache"};
    cold_args.insert(cold_args.end(), args.begin(), args.end());
    const ProcessResult reference = search(desktop("cold"), cold_args);
    ASSERT_EQ(std::count(reference.err.begin(), reference.err.end(), '\n'), 1) << reference.err;

    const std::string home = desktop("a");
    auto running = std::async(std::launch::async, [&] {
        std::vector<std::string> indexed_args{"--index", server_.url(), "--jobs", "1"};
        indexed_args.insert(indexed_args.end(), args.begin(), args.end());
        return search(home, indexed_args);
    });
    long kept = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (kept < 20 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        try {
            kept = std::stol(server_.sql("SELECT count(*) FROM lumerith_entries"));
        } catch (const std::exception&) {
            // The tables appear with the first client.
        }
    }
    ASSERT_GE(kept, 20);
    ASSERT_LT(kept, FILES / 2) << "the search ended before the server could be stopped";
    server_.stop();
    const ProcessResult r = running.get();

    EXPECT_EQ(r.exit_code, reference.exit_code);
    EXPECT_EQ(csv_rows(r.out), csv_rows(reference.out));
    // The index's line when it went off, before the later file's failure.
    EXPECT_TRUE(r.err.starts_with(OFF_LINE)) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_TRUE(r.err.ends_with("\n" + reference.err)) << r.err;
}

#ifndef _WIN32

// libpq is loaded at the first connect. A machine where it cannot be, or
// where what loads is not it, gives the index's one line with the loader's
// words and the rows of a search that reads every file; no server needed.
TEST_F(PgEndToEnd, NoUsableLibpqLeavesOneLineAndTheColdRows) {
    const std::string tree = write_tree();
    const ProcessResult reference = cold(tree);
    const std::string broken_dir = work_.mkdir("壊れたlibpq");
    work_.create("壊れたlibpq/libpq.so.5", "not a library");
    const struct {
        const char* name;
        std::string dir;
        const char* words;  // in the loader's detail
    } cases[] = {
        {"not a library", broken_dir, "libpq.so.5"},
        {"without its functions", fs::path(LUMERITH_NOT_LIBPQ).parent_path().string(), "undefined symbol: PQclear"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult r =
            search(desktop(c.name),
                   {"--index", "postgresql://127.0.0.1:9/none", "--mode", "OR", "--keywords", BROAD_KEYWORDS, tree},
                   {"LD_LIBRARY_PATH=" + c.dir});
        EXPECT_EQ(r.exit_code, reference.exit_code) << r.err;
        EXPECT_EQ(csv_rows(r.out), csv_rows(reference.out));
        ASSERT_TRUE(r.err.starts_with(OFF_LINE)) << r.err;
        const std::string line = r.err.substr(0, r.err.find('\n') + 1);
        EXPECT_THAT(line, HasSubstr(c.words));
        EXPECT_THAT(line, Not(HasSubstr("127.0.0.1")));  // never got as far as connecting
        EXPECT_EQ(r.err.substr(line.size()), reference.err);
    }
}

#endif

TEST_F(PgEndToEnd, SixteenDesktopsFillAndSearchAtOnce) {
    LUMERITH_START_PG(server_);
    const std::string tree = write_tree();
    const ProcessResult reference = cold(tree);
    constexpr int CLIENTS = 16;
    std::vector<std::string> homes;
    for (int i = 0; i < CLIENTS; ++i) homes.push_back(desktop(std::to_string(i)));

    // Twice: all on an empty server (they fill it together), then all warm.
    long files_kept = 0;
    for (const char* round : {"filling", "warm"}) {
        SCOPED_TRACE(round);
        std::vector<std::future<ProcessResult>> runs;
        for (const std::string& home : homes)
            runs.push_back(std::async(std::launch::async, [&, home] { return indexed(home, tree); }));
        long hits = 0, misses = 0;
        for (auto& run : runs) {
            const ProcessResult r = run.get();
            expect_same_search(r, reference);
            EXPECT_THAT(r.err, Not(HasSubstr(OFF_LINE)));
            hits += counts_of(r.err).hits;
            misses += counts_of(r.err).misses;
        }
        if (files_kept == 0) {
            files_kept = (hits + misses) / CLIENTS;
            EXPECT_GT(files_kept, 10);
        } else {
            EXPECT_EQ(hits, files_kept * CLIENTS);
            EXPECT_EQ(misses, 0);
        }
    }
    // One entry per file, however many clients kept it at once.
    EXPECT_EQ(std::stol(server_.sql("SELECT count(*) FROM lumerith_entries")), files_kept);
}

}  // namespace
}  // namespace lumerith::testing
