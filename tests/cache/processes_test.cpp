// Several lumerith-search processes on one cache at once: a damaged file that
// all of them find is moved aside by one, and a new cache that all of them
// start on is set up without a word. Every process gives the rows of a search
// without the cache.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "cache/sqlite_store.h"
#include "cache_fixture.h"
#include "support/process.h"

namespace lumerith::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The lines of `err` that a search without the cache does not give.
std::vector<std::string> cache_lines(const std::string& err, const std::string& cold_err) {
    std::vector<std::string> lines = lines_of(err);
    for (const std::string& c : lines_of(cold_err))
        if (const auto at = std::find(lines.begin(), lines.end(), c); at != lines.end()) lines.erase(at);
    return lines;
}

std::vector<std::string> search_argv(const std::string& cache_home, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"env", "XDG_CACHE_HOME=" + cache_home, LUMERITH_SEARCH_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// `n` searches started together.
std::vector<ProcessResult> run_together(int n, const std::vector<std::string>& argv) {
    std::vector<ProcessResult> results(static_cast<std::size_t>(n));
    std::vector<std::thread> threads;
    for (ProcessResult& r : results) threads.emplace_back([&] { r = run_process(argv); });
    for (std::thread& t : threads) t.join();
    return results;
}

void flip_page_bytes(const std::string& file) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    const auto size = static_cast<std::size_t>(fs::file_size(file));
    for (std::size_t at = 4096 + 8; at < size; at += 512) {
        f.seekg(static_cast<std::streamoff>(at));
        char c = 0;
        f.read(&c, 1);
        c = static_cast<char>(c ^ 0x5a);
        f.seekp(static_cast<std::streamoff>(at));
        f.write(&c, 1);
    }
}

void not_a_database(const std::string& file) {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 500; ++i) f << "this is a text file, not a database\n";
}

class CacheProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = write_reader_fixtures(docs_, "fixtures");
        for (int i = 0; i < 30; ++i) fs::copy(folder_ + "/notes.pdf", folder_ + "/copy" + std::to_string(i) + ".pdf");
        args_ = {"--jobs", "2", "--mode", "OR", "--keywords", BROAD_KEYWORDS, folder_};
        std::vector<std::string> no_cache{"--no-cache"};
        no_cache.insert(no_cache.end(), args_.begin(), args_.end());
        cold_ = run_process(search_argv(none_.str(), no_cache));
        ASSERT_FALSE(csv_rows(cold_.out).empty());
    }

    // Each of `results` as the search without the cache, with the cache's
    // lines (those it alone gives) gathered in `lines`.
    void expect_as_cold(const std::vector<ProcessResult>& results, std::vector<std::string>& lines) {
        for (const ProcessResult& r : results) {
            EXPECT_EQ(r.exit_code, cold_.exit_code) << r.err;
            EXPECT_TRUE(csv_rows(r.out) == csv_rows(cold_.out));
            const std::vector<std::string> own = cache_lines(r.err, cold_.err);
            EXPECT_LE(own.size(), 1u) << r.err;
            lines.insert(lines.end(), own.begin(), own.end());
        }
    }

    TempDir docs_, none_;
    std::string folder_;
    std::vector<std::string> args_;
    ProcessResult cold_;
};

constexpr int PROCESSES = 16;

// Each process used to move the file aside itself, taking with it the new
// file, journal and all, that another had just made: two lines, and a cache
// that others then found damaged once more.
TEST_F(CacheProcesses, ADamagedCacheFoundByManyIsMovedAsideOnce) {
    const std::pair<const char*, std::function<void(const std::string&)>> damages[] = {
        {"flipped page bytes", flip_page_bytes}, {"not a database", not_a_database}};
    for (const auto& [name, damage] : damages) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(name) + ", round " + std::to_string(round));
            const TempDir home;
            const std::string file = home.str() + "/lumerith/" + SQLITE_CACHE_FILE;
            ASSERT_EQ(run_process(search_argv(home.str(), args_)).exit_code, cold_.exit_code);
            damage(file);
            std::vector<std::string> lines;
            expect_as_cold(run_together(PROCESSES, search_argv(home.str(), args_)), lines);
            ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
            EXPECT_THAT(lines[0], ::testing::HasSubstr("was damaged: moved aside to " + file + ".damaged"));
            // What they left is whole: the next search says nothing and reads nothing.
            const ProcessResult warm = run_process(search_argv(home.str(), [&] {
                std::vector<std::string> a{"--cache-stats"};
                a.insert(a.end(), args_.begin(), args_.end());
                return a;
            }()));
            EXPECT_TRUE(csv_rows(warm.out) == csv_rows(cold_.out));
            EXPECT_THAT(cache_lines(warm.err, cold_.err), ::testing::ElementsAre(::testing::HasSubstr(" 0 misses")));
        }
    }
}

// Processes that start together on a cache not yet made: none says "database
// is locked", each waits for the others as it waits for any write.
TEST_F(CacheProcesses, ManyStartingOnANewCacheSayNothing) {
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const TempDir home;
        std::vector<std::string> lines;
        expect_as_cold(run_together(PROCESSES, search_argv(home.str(), args_)), lines);
        EXPECT_THAT(lines, ::testing::IsEmpty());
    }
}

}  // namespace
}  // namespace lumerith::testing
