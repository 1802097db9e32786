// The promise of the text cache: a search served from it gives the rows and
// failures of a search that reads every file, byte for byte, whatever changed
// in between; and the cache's own troubles never cost a row.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "cache/encoding.h"
#include "cache/sqlite_store.h"
#include "cache_fixture.h"
#include "formats/formats.h"
#include "platform/file_stamp.h"
#include "platform/paths.h"
#ifdef _WIN32
#include "platform/utf16_win.h"
#endif
#include "results/search_wording.h"
#include "support/office_builder.h"
#include "support/pdf_builder.h"

namespace lumerith::testing {
namespace {

namespace fs = std::filesystem;

std::string samples() { return std::string(LUMERITH_SOURCE_DIR) + "/samples"; }

TEST(CacheEncoding, RoundTripsAndRejectsEveryDamage) {
    StoredFile partial;
    partial.units = {{"1", "page one", {"note a", ""}}, {"", "", {}}, {"Sheet1!B2", std::string(300, 'x'), {}}};
    partial.failure = FileFailure{"", FailureKind::damaged, "the file is damaged: page 2", "PDF search", true};
    partial.failure_swallowed = true;
    StoredFile whole;
    whole.failure = FileFailure{"", FailureKind::encrypted, "the file is encrypted", "search", false};
    for (const StoredFile& f : {StoredFile{}, partial, whole}) {
        const std::string bytes = encode_stored_file(f);
        EXPECT_EQ(decode_stored_file(bytes), f);
        for (std::size_t cut = 0; cut < bytes.size(); ++cut)
            EXPECT_FALSE(decode_stored_file(std::string_view(bytes).substr(0, cut))) << "cut at " << cut;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            std::string flipped = bytes;
            flipped[i] = static_cast<char>(flipped[i] ^ 0x10);
            EXPECT_FALSE(decode_stored_file(flipped)) << "flipped at " << i;
        }
    }
}

// Counts what a replay hands over.
class CountingSink final : public UnitSink {
public:
    bool on_unit(const TextUnit&) override {
        ++units;
        return true;
    }
    void on_failure(const FileFailure&) noexcept override { ++failures; }
    int units = 0;
    int failures = 0;
};

// An entry whose checksum holds but whose end does not parse (here a failure
// of a kind no reader gives) is refused before its first unit goes out: the
// file, read afresh, would give those units a second time. So for entries
// of a few units and of more than a replay keeps the places of at once
// (whose rest is read again) alike.
TEST(CacheEncoding, AnEntryBrokenPartWayHandsOverNothing) {
    for (const std::size_t count : {std::size_t{3000}, entry_detail::MAX_VIEWED_UNITS + 3}) {
        StoredFile f;
        for (std::size_t i = 0; i < count; ++i)
            f.units.push_back({std::to_string(i), "key " + std::to_string(i), {i % 2 ? "" : "extra"}});
        f.failure = FileFailure{"", static_cast<FailureKind>(99), "no such kind", "search", false};
        f.failure_swallowed = true;
        const std::string bytes = encode_stored_file(f);
        ASSERT_TRUE(entry_checks_out(bytes));
        CountingSink sink;
        EXPECT_FALSE(replay_entry(bytes, "/x.pdf", sink)) << bytes.size();
        EXPECT_EQ(sink.units, 0) << bytes.size();
        EXPECT_EQ(sink.failures, 0) << bytes.size();
        EXPECT_FALSE(decode_stored_file(bytes)) << bytes.size();
        // Whole, the same entry hands over every unit and its extras.
        f.failure.reset();
        f.failure_swallowed = false;
        EXPECT_EQ(decode_stored_file(encode_stored_file(f)), f) << bytes.size();
    }
}

// Only a file's own verdict is kept; one of the moment never is.
TEST(CacheEncoding, OnlyTheFilesOwnVerdictsAreKept) {
    struct Case {
        FailureKind kind;
        bool transient;
        bool kept;
    };
    const Case cases[] = {
        {FailureKind::damaged, false, true},     {FailureKind::not_this_kind, false, true},
        {FailureKind::encrypted, false, true},   {FailureKind::unsupported, false, true},
        {FailureKind::too_large, false, true},   {FailureKind::too_large, true, false},
        {FailureKind::unreadable, false, false}, {FailureKind::unreadable, true, false},
    };
    for (const Case& c : cases) {
        for (const bool whole : {false, true}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + (c.transient ? " transient" : "") +
                         (whole ? " whole" : " swallowed"));
            CountingSink real;
            RecordingSink recording(real);
            recording.on_unit({"1", "key", {}});
            FileFailure f{"/x.docx", c.kind, "why", "search", false};
            f.transient = c.transient;
            if (whole)
                recording.failed_whole(f);
            else
                recording.on_failure(f);
            EXPECT_EQ(recording.keepable(), c.kept);
        }
    }
}

class CacheTest : public ::testing::Test {
protected:
    std::shared_ptr<TextCache> open() { return open_text_cache(cache_dir_.str() + "/lumerith"); }
    std::string cache_file() const { return cache_dir_.str() + "/lumerith/" + SQLITE_CACHE_FILE; }

    TempDir cache_dir_;
    TempDir docs_;
};

// A search's matcher in small: the labels it was handed, the lines it was
// asked about, and a no once it holds `stop_at` units.
class LineSink final : public UnitSink, public LineMatcher {
public:
    explicit LineSink(std::size_t stop_at = SIZE_MAX) : stop_at_(stop_at) {}
    bool on_unit(const TextUnit& u) override {
        if (!is_pause(u)) labels.emplace_back(u.label);
        return labels.size() < stop_at_;
    }
    std::size_t next_hit(std::string_view text) const override {
        ++asked;
        return text.find("KEY");
    }
    std::size_t piece_context() const override { return 8; }
    bool on_piece(const TextPiece&) override { return true; }
    void restart() override { labels.clear(); }

    std::vector<std::string> labels;
    mutable int asked = 0;

private:
    std::size_t stop_at_;
};

// The cache passes the search's matcher on to a reader it does not keep, so
// that lines without a hit are still skipped behind it.
TEST_F(CacheTest, ATextFileBehindTheCacheStillSkipsTheLinesWithoutAHit) {
    const auto cache = open();
    const std::string path = docs_.create("a.txt", "none\nKEY one\nnone\nnone\nKEY two\n");
    LineSink sink;
    cache->read(path, *format_for(path), sink, {.lines = &sink});
    EXPECT_EQ(sink.labels, (std::vector<std::string>{"行2", "行5"}));
    EXPECT_GT(sink.asked, 0);
}

// A sink's no stops a reading and a replay alike; a reading stopped part-way
// is never kept.
TEST_F(CacheTest, ASinksNoStopsTheReadingAndTheReplay) {
    const auto cache = open();
    const std::string path = docs_.str() + "/a.docx";
    write_zip(path, docx_package(docx_paragraph("one") + docx_paragraph("two") + docx_paragraph("three")));
    const Format& docx = *format_for(path);
    LineSink stopped(1);
    cache->read(path, docx, stopped);
    EXPECT_EQ(stopped.labels, (std::vector<std::string>{"行1"}));
    LineSink whole;
    cache->read(path, docx, whole);
    EXPECT_EQ(whole.labels, (std::vector<std::string>{"行1", "行2", "行3"}));
    cache->flush();
    EXPECT_EQ(cache->misses(), 2u);  // the stopped reading left nothing
    LineSink replayed(2);
    cache->read(path, docx, replayed);
    EXPECT_EQ(replayed.labels, (std::vector<std::string>{"行1", "行2"}));
    EXPECT_EQ(cache->hits(), 1u);
}

// Every reader's fixtures, the real documents of tests/data and samples/:
// searched without the cache, then filling it, then from it.
TEST_F(CacheTest, ColdFillAndWarmSearchesGiveTheSameBytes) {
    const std::string fixtures = write_reader_fixtures(docs_, "fixtures");
    struct Case {
        std::string folder;
        std::string keywords;
        SearchMode mode;
    };
    const Case cases[] = {
        {fixtures, BROAD_KEYWORDS, SearchMode::any_keyword},
        {fixtures, "key", SearchMode::all_keywords},
        {LUMERITH_TEST_DATA_DIR, BROAD_KEYWORDS, SearchMode::any_keyword},
        {LUMERITH_TEST_DATA_DIR, "の 。", SearchMode::all_keywords},
        {samples(), BROAD_KEYWORDS, SearchMode::any_keyword},
        {samples(), "見積", SearchMode::all_keywords},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " / " + c.keywords);
        const auto cache = open();
        cache->store().clear();
        const Searched cold = search_with({c.folder}, c.keywords, c.mode, nullptr);
        const Searched fill = search_with({c.folder}, c.keywords, c.mode, cache);
        const Searched warm = search_with({c.folder}, c.keywords, c.mode, cache, 1);
        ASSERT_FALSE(cold.bytes.empty());
        EXPECT_EQ(fill.bytes, cold.bytes);
        EXPECT_EQ(warm.bytes, cold.bytes);
        EXPECT_GT(fill.misses, 0u);
        EXPECT_EQ(fill.hits, 0u);
        EXPECT_EQ(warm.hits, fill.misses);
        EXPECT_EQ(warm.misses, 0u);
        // A cache opened anew (another process, the next day) serves the same.
        const Searched reopened = search_with({c.folder}, c.keywords, c.mode, open());
        EXPECT_EQ(reopened.bytes, cold.bytes);
        EXPECT_EQ(reopened.misses, 0u);
    }
}

// The cache keeps the text as read, so one filled by an exact search serves
// every ignore choice: warm searches fold as they match, as cold ones do.
TEST_F(CacheTest, WarmSearchesUnderTheIgnoreChoicesEqualColdOnes) {
    const std::string fixtures = write_reader_fixtures(docs_, "fixtures");
    const auto cache = open();
    cache->store().clear();
    const Searched fill = search_with({fixtures, samples()}, BROAD_KEYWORDS, SearchMode::any_keyword, cache);
    ASSERT_GT(fill.misses, 0u);
    const MatchOptions choices[] = {
        {true, false, false}, {false, true, false}, {false, false, true}, {true, true, true}};
    for (const MatchOptions& m : choices) {
        SCOPED_TRACE(std::to_string(m.ignore_case) + std::to_string(m.ignore_width) + std::to_string(m.ignore_kana));
        const Searched cold =
            search_with({fixtures, samples()}, "KEY ｶﾞ 見積 ｱ", SearchMode::any_keyword, nullptr, 2, m);
        const Searched warm = search_with({fixtures, samples()}, "KEY ｶﾞ 見積 ｱ", SearchMode::any_keyword, cache, 2, m);
        ASSERT_FALSE(cold.bytes.empty());
        EXPECT_EQ(warm.bytes, cold.bytes);
        EXPECT_EQ(warm.misses, 0u);
    }
}

// Windows keeps the folder private by where it is (the user's own local
// application data) and its inherited rights, not by mode bits.
#ifndef _WIN32
TEST_F(CacheTest, FolderAndFilesAreTheUsersOnly) {
    const std::string fixtures = write_reader_fixtures(docs_, "fixtures");
    search_with({fixtures}, "key", SearchMode::all_keywords, open());
    struct stat st {};
    ASSERT_EQ(::stat((cache_dir_.str() + "/lumerith").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    for (const auto& entry : fs::directory_iterator(cache_dir_.path() / "lumerith")) {
        ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << entry.path();
    }
}

#endif

// A file's modification time, kept to be put back exactly. mingw's
// std::filesystem sets whole seconds only; Windows keeps 100 ns.
#ifdef _WIN32
FILETIME saved_mtime(const std::string& path) {
    const HANDLE h =
        CreateFileW(to_wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME t{};
    EXPECT_TRUE(h != INVALID_HANDLE_VALUE && GetFileTime(h, nullptr, nullptr, &t));
    CloseHandle(h);
    return t;
}
void put_back_mtime(const std::string& path, const FILETIME& t) {
    const HANDLE h =
        CreateFileW(to_wide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_TRUE(h != INVALID_HANDLE_VALUE && SetFileTime(h, nullptr, nullptr, &t));
    CloseHandle(h);
}
#else
fs::file_time_type saved_mtime(const std::string& path) { return fs::last_write_time(path); }
void put_back_mtime(const std::string& path, fs::file_time_type t) { fs::last_write_time(path, t); }
#endif

// Between two searches a file changes in a way its size and modification
// time hide, is replaced, or goes: the second search gives what a search
// without the cache gives.
TEST_F(CacheTest, ChangedFilesGiveTheRowsOfAColdSearch) {
    const std::string folder = docs_.mkdir("docs");
    const std::string same_size = folder + "/same_size.docx";
    const std::string renamed = folder + "/renamed.xlsx";
    const std::string deleted = folder + "/deleted.pdf";
    auto sheet = [](std::string_view text) {
        return xlsx_package({{.name = "S", .xml = xlsx_worksheet(xlsx_row(1, xlsx_inline("A1", text)))}});
    };
    write_zip(same_size, docx_package(docx_paragraph("key old one")), true);
    write_zip(renamed, sheet("key before the rename"));
    write_pdf(deleted, {text_page({"key going"})});
    write_pdf(folder + "/stays.pdf", {text_page({"key staying"})});

    const auto cache = open();
    const Searched first = search_with({folder}, "key", SearchMode::all_keywords, cache);
    ASSERT_THAT(first.bytes, ::testing::HasSubstr("key old one"));

    // Rewritten in place (the same inode), as an editor that keeps the file
    // does, and its modification time set back.
    const FileState before = *file_state(same_size);
    const auto mtime = saved_mtime(same_size);
    const std::string other = docs_.str() + "/other.docx";
    write_zip(other, docx_package(docx_paragraph("key new two")), true);
    std::ofstream(same_size, std::ios::binary | std::ios::trunc) << read_file(other);
    put_back_mtime(same_size, mtime);
    const FileState after = *file_state(same_size);
    ASSERT_EQ(after.size, before.size);
    ASSERT_EQ(after.mtime_ns, before.mtime_ns);
    ASSERT_EQ(after.inode, before.inode);

    write_zip(renamed + ".tmp", sheet("key after the rename!"));
    fs::rename(renamed + ".tmp", renamed);
    fs::remove(deleted);

    const std::uint64_t entries_before = cache->store().stats().entries;
    const Searched second = search_with({folder}, "key", SearchMode::all_keywords, cache);
    EXPECT_EQ(second.bytes, search_with({folder}, "key", SearchMode::all_keywords, nullptr).bytes);
    EXPECT_THAT(second.bytes, ::testing::HasSubstr("key new two"));
    EXPECT_THAT(second.bytes, ::testing::HasSubstr("key after the rename!"));
    EXPECT_THAT(second.bytes, ::testing::Not(::testing::HasSubstr("going")));
    EXPECT_EQ(second.hits, 1u);    // stays.pdf
    EXPECT_EQ(second.misses, 2u);  // the changed and the replaced file
    // The walk of the folder dropped the deleted file's entry.
    EXPECT_EQ(cache->store().stats().entries, entries_before - 1);
}

// A search reads many entries under one read of the cache file: what another
// search keeps meanwhile is not held up by it, and is found once this search
// has ended.
TEST_F(CacheTest, WhatAnotherSearchKeptIsFoundOnceThisOneEnds) {
    const auto mine = open();
    const auto other = open();
    const ReaderId pdf{"pdf", 1};
    const StoredFile file{{{"1", "key", {}}}, std::nullopt, false};
    const FileStamp one{"/docs/one.pdf", 1, 2, 3, 4, 5};
    const FileStamp two{"/docs/two.pdf", 1, 2, 3, 4, 6};
    EXPECT_FALSE(mine->store().find(one, pdf));
    other->store().put(one, pdf, file);
    other->store().put(two, pdf, file);
    other->store().flush();
    EXPECT_EQ(other->store().find(two, pdf), file);
    mine->flush();
    EXPECT_EQ(mine->store().find(one, pdf), file);
    EXPECT_EQ(mine->store().find(two, pdf), file);
    EXPECT_TRUE(mine->take_troubles().empty());
    EXPECT_TRUE(other->take_troubles().empty());
}

// A reader whose output changed must never be served an older reader's entry.
TEST_F(CacheTest, AnotherReaderVersionIsAMiss) {
    const std::string folder = write_reader_fixtures(docs_, "fixtures");
    const auto cache = open();
    search_with({folder}, "key", SearchMode::all_keywords, cache);
    const std::string path = join_native(folder, "notes.pdf");  // as collected
    const FileState s = *file_state(path);
    const FileStamp stamp{path, s.size, s.mtime_ns, s.ctime_ns, s.device, s.inode};
    EXPECT_TRUE(cache->store().find(stamp, {"pdf", 1}));
    EXPECT_FALSE(cache->store().find(stamp, {"pdf", 2}));
    EXPECT_FALSE(cache->store().find(stamp, {"docx", 1}));
    FileStamp moved = stamp;
    moved.inode += 1;
    EXPECT_FALSE(cache->store().find(moved, {"pdf", 1}));
}

// Readers that now read a ruby as its base text and an empty shared-string
// cell as empty: what their older versions kept is not served, and the same
// entry under the current version would be.
TEST_F(CacheTest, EntriesOfAnOlderReaderAreNotReplayed) {
    const std::string folder = docs_.mkdir("changed");
    const std::string word = join_native(folder, "ruby.docx");
    const std::string book = join_native(folder, "empty.xlsx");
    write_zip(word, docx_package("<w:p>" + docx_ruby_run("担当者", "たんとうしゃ") + docx_ruby_run("氏名", "しめい") +
                                 "<w:r><w:t>欄</w:t></w:r></w:p>"));
    write_zip(book,
              xlsx_package(
                  {{.name = "S",
                    .xml = xlsx_worksheet(xlsx_row(1, xlsx_shared("A1", 0)) +
                                          xlsx_row(2, "<c r=\"E2\" s=\"4\" t=\"s\"><v/></c>" + xlsx_shared("F2", 0)))}},
                  {xlsx_t("担当者氏名欄")}));
    // What the older readers gave: the readings in the text, the workbook
    // ending at the empty cell.
    StoredFile old_word;
    old_word.units = {{"行1", "たんとうしゃ担当者しめい氏名欄", {}}};
    StoredFile old_book;
    old_book.units = {{"S!A1", "担当者氏名欄", {}}};
    old_book.failure = FileFailure{"", FailureKind::damaged,
                                   "the file is damaged: sheet S: invalid shared string index", "workbook search"};
    const std::string keywords = "担当者氏名欄 たんとうしゃ";
    const Searched cold = search_with({folder}, keywords, SearchMode::any_keyword, nullptr);
    ASSERT_THAT(cold.bytes, ::testing::HasSubstr("S!F2"));
    ASSERT_THAT(cold.bytes, ::testing::Not(::testing::HasSubstr("たんとうしゃ")));

    const auto cache = open();
    auto put_old = [&](std::uint32_t version_back) {
        for (const auto& [path, entry] : {std::pair{word, old_word}, std::pair{book, old_book}}) {
            const Format& format = *format_for(path);
            ASSERT_GT(format.cache_version, 1u) << path;
            const FileState st = *file_state(path);
            const std::string name(format.extension.substr(1));
            cache->store().put({path, st.size, st.mtime_ns, st.ctime_ns, st.device, st.inode},
                               {name, format.cache_version - version_back}, entry);
        }
        cache->store().flush();
    };
    put_old(1);
    const Searched warm = search_with({folder}, keywords, SearchMode::any_keyword, cache);
    EXPECT_EQ(warm.bytes, cold.bytes);
    EXPECT_EQ(warm.hits, 0u);
    EXPECT_EQ(warm.misses, 2u);

    // The test sees a replay: the same entries under the current version are served.
    put_old(0);
    const Searched stale = search_with({folder}, keywords, SearchMode::any_keyword, cache);
    EXPECT_EQ(stale.hits, 2u);
    EXPECT_THAT(stale.bytes, ::testing::HasSubstr("たんとうしゃ"));
    EXPECT_THAT(stale.bytes, ::testing::Not(::testing::HasSubstr("S!F2")));
}

int exec_sql(const std::string& file, const char* sql) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open(file.c_str(), &db);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc;
}

// A file of an older or newer layout, or another program's database, is
// rebuilt rather than read.
TEST_F(CacheTest, OtherSchemaIsRebuilt) {
    const std::string folder = write_reader_fixtures(docs_, "fixtures");
    const Searched cold = search_with({folder}, "key", SearchMode::all_keywords, nullptr);
    for (const char* sql : {"PRAGMA user_version = 99", "PRAGMA application_id = 7",
                            "DROP TABLE entries; CREATE TABLE entries(path TEXT, data BLOB)"}) {
        SCOPED_TRACE(sql);
        search_with({folder}, "key", SearchMode::all_keywords, open());
        ASSERT_EQ(exec_sql(cache_file(), sql), SQLITE_OK);
        const auto cache = open();
        EXPECT_FALSE(cache->store().off()) << store_trouble_line(cache->store().off_reason());
        EXPECT_EQ(cache->store().stats().entries, 0u);
        const Searched again = search_with({folder}, "key", SearchMode::all_keywords, cache);
        EXPECT_EQ(again.bytes, cold.bytes);
        EXPECT_EQ(again.hits, 0u);
    }
}

// Past its limit the store forgets the entries used least recently.
TEST_F(CacheTest, SizeLimitEvictsTheLeastRecentlyUsed) {
    const auto store = open_sqlite_store(cache_dir_.str() + "/small", 512 * 1024);
    StoredFile big;
    big.units.push_back({"1", std::string(40 * 1024, 'x'), {}});
    auto stamp = [](int i) { return FileStamp{"/docs/f" + std::to_string(i) + ".pdf", 1, 2, 3, 4, 5}; };
    const ReaderId pdf{"pdf", 1};
    for (int i = 0; i < 10; ++i) store->put(stamp(i), pdf, big);
    store->flush();
    // Stored an hour ago; f0 is used again now, so f1 is the oldest.
    ASSERT_EQ(exec_sql(cache_dir_.str() + "/small/" + SQLITE_CACHE_FILE, "UPDATE entries SET used = used - 3600000"),
              SQLITE_OK);
    ASSERT_TRUE(store->find(stamp(0), pdf));
    store->flush();
    for (int i = 10; i < 13; ++i) {
        store->put(stamp(i), pdf, big);
        store->flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(store->off()) << store_trouble_line(store->off_reason());
    EXPECT_LT(store->stats().entries, 13u);
    EXPECT_TRUE(store->find(stamp(0), pdf));
    EXPECT_FALSE(store->find(stamp(1), pdf));
    EXPECT_TRUE(store->find(stamp(12), pdf));
}

}  // namespace
}  // namespace lumerith::testing
