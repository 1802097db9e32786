// A cache file damaged on disk, or one this program cannot use as it is (a
// header SQLite refuses, another program's tables), is found out, moved aside
// and rebuilt, with one line for the front end; a process killed while filling
// the cache leaves one that still gives the right rows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include <sqlite3.h>

#include "cache/sqlite_store.h"
#include "cache_fixture.h"
#include "platform/paths.h"
#include "results/search_wording.h"

namespace lumerith::testing {
namespace {

namespace fs = std::filesystem;

void flip_bytes(const std::string& file) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    const auto size = static_cast<std::size_t>(fs::file_size(file));
    // Past the first page (the header), a run of bytes in every page: the
    // b-tree pages and the entries' bytes alike.
    for (std::size_t page = 4096; page + 4096 <= size; page += 4096) {
        for (std::size_t at = page + 8; at < page + 4096; at += 512) {
            f.seekg(static_cast<std::streamoff>(at));
            char c = 0;
            f.read(&c, 1);
            c = static_cast<char>(c ^ 0x5a);
            f.seekp(static_cast<std::streamoff>(at));
            f.write(&c, 1);
        }
    }
}

void truncate_half(const std::string& file) { fs::resize_file(file, fs::file_size(file) / 2); }

// One byte of the database header inverted: 18 is the write version (a file
// SQLite then only reads), 47 the low byte of the schema format.
std::function<void(const std::string&)> flip_header_byte(std::streamoff at) {
    return [at](const std::string& file) {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(at);
        char c = 0;
        f.read(&c, 1);
        c = static_cast<char>(~c);
        f.seekp(at);
        f.write(&c, 1);
    };
}

// Another program's table where ours was, under our application id and
// layout version.
void foreign_tables(const std::string& file) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode = DELETE; DROP TABLE entries;"
                           " CREATE TABLE entries(name TEXT, value BLOB); INSERT INTO entries VALUES('a', x'00')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

void not_a_database(const std::string& file) {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 500; ++i) f << "this is a text file, not a database\n";
}

TEST(CacheDamage, DamagedFileIsMovedAsideAndRebuilt) {
    const TempDir docs;
    const std::string folder = write_reader_fixtures(docs, "fixtures");
    // Enough entries that the file has many pages.
    for (int i = 0; i < 30; ++i) fs::copy(folder + "/notes.pdf", folder + "/copy" + std::to_string(i) + ".pdf");
    const Searched cold = search_with({folder}, BROAD_KEYWORDS, SearchMode::any_keyword, nullptr);

    const std::pair<const char*, std::function<void(const std::string&)>> damages[] = {
        {"flipped bytes", flip_bytes},      {"truncated", truncate_half},
        {"not a database", not_a_database}, {"schema format refused (byte 47)", flip_header_byte(47)},
        {"foreign tables", foreign_tables}, {"read-only write version (byte 18)", flip_header_byte(18)},
    };
    for (const auto& [name, damage] : damages) {
        SCOPED_TRACE(name);
        const TempDir cache_dir;
        const std::string store_folder = cache_dir.str() + "/lumerith";
        const std::string file = join_native(store_folder, SQLITE_CACHE_FILE);
        search_with({folder}, BROAD_KEYWORDS, SearchMode::any_keyword, open_text_cache(store_folder));
        ASSERT_FALSE(fs::exists(file + "-wal"));  // all of it in the file itself
        damage(file);

        const auto cache = open_text_cache(store_folder);
        const Searched damaged = search_with({folder}, BROAD_KEYWORDS, SearchMode::any_keyword, cache);
        EXPECT_EQ(damaged.bytes, cold.bytes);
        const std::vector<std::string>& lines = damaged.troubles;
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_THAT(lines[0], ::testing::HasSubstr("was damaged: moved aside to " + file + ".damaged"));
        EXPECT_TRUE(fs::exists(file + ".damaged"));
        EXPECT_FALSE(cache->store().off()) << store_trouble_line(cache->store().off_reason());

        // Rebuilt: the next searches are served from the new file (files served
        // from the old one before the damage showed are read once more).
        const Searched warm = search_with({folder}, BROAD_KEYWORDS, SearchMode::any_keyword, cache);
        EXPECT_EQ(warm.bytes, cold.bytes);
        EXPECT_GT(warm.hits, 0u);
        const Searched warmer = search_with({folder}, BROAD_KEYWORDS, SearchMode::any_keyword, cache);
        EXPECT_EQ(warmer.bytes, cold.bytes);
        EXPECT_EQ(warmer.misses, 0u);
        EXPECT_TRUE(warm.troubles.empty());
        EXPECT_TRUE(warmer.troubles.empty());
        EXPECT_TRUE(cache->take_troubles().empty());
    }
}

// fork and SIGKILL: Linux only (docs/windows.md).
#ifndef _WIN32
// Many processes killed at random points while they fill (and empty) the
// cache; each time, a search through what they left gives the right rows.
TEST(CacheDamage, KilledWritersLeaveACacheThatGivesTheRightRows) {
    const TempDir docs;
    const TempDir cache_dir;
    const std::string folder = write_reader_fixtures(docs, "fixtures");
    for (int i = 0; i < 20; ++i) fs::copy(folder + "/doc.docx", folder + "/copy" + std::to_string(i) + ".docx");
    const std::string store_folder = cache_dir.str() + "/lumerith";
    const Searched cold = search_with({folder}, BROAD_KEYWORDS, SearchMode::any_keyword, nullptr);

    std::mt19937 random(4321);
    constexpr int KILLS = 60;
    for (int kill = 0; kill < KILLS; ++kill) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (;;) {
                const auto cache = open_text_cache(store_folder);
                search_with({folder}, BROAD_KEYWORDS, SearchMode::any_keyword, cache);
                if (random() % 3 == 0) cache->store().clear();
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 150000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const auto cache = open_text_cache(store_folder);
        const Searched after = search_with({folder}, BROAD_KEYWORDS, SearchMode::any_keyword, cache);
        ASSERT_EQ(after.bytes, cold.bytes) << "after kill " << kill;
        EXPECT_FALSE(cache->store().off()) << store_trouble_line(cache->store().off_reason());
        EXPECT_TRUE(after.troubles.empty()) << "after kill " << kill;
    }
    const Searched warm = search_with({folder}, BROAD_KEYWORDS, SearchMode::any_keyword, open_text_cache(store_folder));
    EXPECT_EQ(warm.bytes, cold.bytes);
    EXPECT_EQ(warm.misses, 0u);
}

#endif

}  // namespace
}  // namespace lumerith::testing
