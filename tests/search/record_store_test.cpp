// A file's records past the memory bound wait in a scratch file: they come
// back whole and in order, the file is private, and a disk that refuses them
// costs memory, never records.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include "platform/scratch_file.h"
#include "search/record_store.h"
#include "search/search.h"
#include "support/env_var.h"
#include "support/per_keyword.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

using testing::EnvVar;
using testing::TempDir;

// The same seed gives the same records. Labels count up from 1, so a lost or reordered record
// shows in the comparison. Previews run from 0 to 159 bytes, and every seventh is replaced by
// multi-byte text.
std::vector<MatchRecord> sample_records(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<MatchRecord> out;
    for (std::size_t i = 0; i < n; ++i) {
        std::string preview(rng() % 160, 'x');
        if (!preview.empty()) preview[rng() % preview.size()] = '\0';  // any byte survives
        if (i % 7 == 0) preview = "見積書 の 請求";
        out.push_back({"行" + std::to_string(i + 1), static_cast<long long>(1 + rng() % 9), std::move(preview)});
    }
    return out;
}

// Adds the records one at a time, so any spilling happens in the course of ordinary push_back
// calls.
RecordStore filled(const std::vector<MatchRecord>& records, std::size_t bound) {
    RecordStore store(bound);
    for (const MatchRecord& r : records) store.push_back(r);
    return store;
}

TEST(RecordStore, EveryRecordComesBackInOrderWhateverTheBound) {
    const std::vector<MatchRecord> records = sample_records(5000, 1);
    // Bound 0 means no limit, not an immediate spill: like the huge bound it must leave spilled at
    // 0, while 1 and 3000 must send records to the file.
    for (const std::size_t bound : {std::size_t{0}, std::size_t{1}, std::size_t{3000}, std::size_t{1} << 30}) {
        RecordStore store = filled(records, bound);
        EXPECT_EQ(store.size(), records.size()) << bound;
        EXPECT_EQ(store.spilled() > 0, bound == 1 || bound == 3000) << bound;
        EXPECT_EQ(store.take_all(), records) << bound;
        EXPECT_TRUE(store.empty());
        // Used again after draining: only the new records.
        store.push_back(records[3]);
        EXPECT_EQ(store.take_all(), std::vector<MatchRecord>{records[3]});
    }
}

TEST(RecordStore, AppendedAndMovedStoresKeepTheOrder) {
    const std::vector<MatchRecord> a = sample_records(900, 2);
    const std::vector<MatchRecord> b = sample_records(700, 3);
    for (const std::size_t bound : {std::size_t{0}, std::size_t{2000}}) {
        RecordStore first = filled(a, bound);
        RecordStore second = filled(b, bound);
        const std::size_t spilled = first.spilled() + second.spilled();
        first.append(RecordStore(bound));  // nothing
        first.append(std::move(second));
        EXPECT_TRUE(second.empty());
        // What the scratch files hold is not written again.
        EXPECT_EQ(first.spilled(), spilled) << bound;
        // A record added after the appended ones comes after them.
        first.push_back(a[5]);
        RecordStore moved(std::move(first));
        EXPECT_TRUE(first.empty());
        std::vector<MatchRecord> both = a;
        both.insert(both.end(), b.begin(), b.end());
        both.push_back(a[5]);
        EXPECT_EQ(moved.size(), both.size()) << bound;
        EXPECT_EQ(moved.take_all(), both) << bound;
        // Emptied whole: used again, it holds only what comes next.
        moved.push_back(b[1]);
        EXPECT_EQ(moved.take_all(), std::vector<MatchRecord>{b[1]}) << bound;
    }
    // Into an empty store, and cleared halfway.
    RecordStore empty(100);
    empty.append(filled(b, 100));
    RecordStore cleared = filled(a, 100);
    cleared.clear();
    cleared.push_back(b[0]);
    EXPECT_EQ(empty.take_all(), b);
    EXPECT_EQ(cleared.take_all(), std::vector<MatchRecord>{b[0]});
}

#ifndef _WIN32
TEST(RecordStore, NoScratchFileMeansEverythingStaysInMemory) {
    // No file can be opened at all.
    const std::vector<MatchRecord> records = sample_records(2000, 4);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit none = old;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    RecordStore store = filled(records, 500);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
    EXPECT_EQ(store.spilled(), 0u);
    EXPECT_EQ(store.take_all(), records);
}

TEST(RecordStore, TheScratchFileHasNoNameAndOnlyItsOwnerMayReadIt) {
    TempDir d;
    // Points the scratch file at a fresh folder, so the check that the folder is empty can show
    // that no name is left in it.
    const EnvVar tmpdir("TMPDIR", d.str().c_str());
    std::FILE* f = open_scratch_file();
    ASSERT_NE(f, nullptr);
    struct stat st {};
    ASSERT_EQ(fstat(fileno(f), &st), 0);
    // The mask drops the file type bits; what remains is read and write for the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A link count of 0 means the file exists only through this open handle and is gone once it is
    // closed.
    EXPECT_EQ(st.st_nlink, 0u);
    EXPECT_TRUE(std::filesystem::is_empty(d.path()));
    std::fclose(f);
}

TEST(RecordStore, ADiskThatFillsUpCostsMemoryNotRecords) {
    // A file size limit makes writes fail part-way, as a full disk does.
    TempDir d;
    const EnvVar tmpdir("TMPDIR", d.str().c_str());
    const std::vector<MatchRecord> records = sample_records(20000, 5);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. When it is ignored, a write past the limit fails with
    // an error that the store can handle.
    const auto old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The bound lies well below the 100000-byte file limit, so some records reach the file before
    // a write fails.
    RecordStore store = filled(records, 20000);
    const std::size_t spilled = store.spilled();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    signal(SIGXFSZ, old_handler);
    EXPECT_GT(spilled, 0u);
    // Some records but not all were spilled, so take_all has to join the file's part and the part
    // kept in memory in the right order.
    EXPECT_LT(spilled, records.size());
    EXPECT_EQ(store.take_all(), records);
}
#endif

// The records of a text file of many lines, kept one list per keyword with a
// tiny bound, against the reference: one search per keyword, merged.
TEST(RecordStore, ManyKeywordsOfATextFileKeptOnDiskGiveTheMergedRecords) {
    TempDir d;
    std::mt19937 rng(6);
    const std::vector<std::string> words{"見積", "invoice", "請求", "zzz"};
    std::string text;
    for (int line = 0; line < 6000; ++line) {
        for (const std::string& w : words)
            if (rng() % 4 == 0) text += w + " ";
        text += std::string(rng() % 40, '.') + "\n";
    }
    const std::string path = d.create("lines.txt", text);
    const std::vector<std::vector<std::string>> keyword_sets{
        {"見積"},        {"invoice", "見積"}, {"請求", "invoice", "見積"},
        {"見積", "zzz"}, {"見積", "none"},    {"invoice", "invoice"}};
    for (const std::vector<std::string>& keys : keyword_sets) {
        std::vector<SearchResult> per_keyword;
        for (const std::string& k : keys) per_keyword.push_back(search_in_file(path, k));
        for (const bool and_mode : {true, false}) {
            const CombineRule rule{keys.size() != 1, and_mode};
            const SearchResult expected = testing::merge_results(per_keyword, rule);
            for (const std::size_t bound : {std::size_t{0}, std::size_t{700}, std::size_t{40000}}) {
                FileOutcome got = search_file(path, keys, {.rule = rule, .records_in_memory = bound});
                EXPECT_EQ(got.total, expected.total);
                EXPECT_EQ(got.records.take_all(), expected.records)
                    << keys.front() << " of " << keys.size() << (and_mode ? " AND" : " OR") << " bound " << bound;
            }
        }
    }
}

}  // namespace
}  // namespace lumerith
