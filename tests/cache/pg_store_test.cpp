// The shared index against a real PostgreSQL server: entries come back
// exactly, the key is the file's shared state, many processes write at once,
// and a server that is gone, or newer than us, turns the index off with one
// line and never an exception.
#include <gtest/gtest.h>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cache/encoding.h"
#include "cache/pg_server.h"
#include "cache/pg_store.h"
#include "results/search_wording.h"

namespace lumerith::testing {
namespace {

using namespace std::string_literals;

const ReaderId PDF{"pdf", 3};

FileStamp stamp(std::string path, std::uint64_t size = 1000, std::int64_t mtime_ns = 1'700'000'000'123'456'789) {
    FileStamp s;
    s.path = std::move(path);
    s.size = size;
    s.mtime_ns = mtime_ns;
    s.ctime_ns = 42;
    s.device = 7;
    s.inode = 9;
    return s;
}

StoredFile pages(std::string_view text, int count = 2) {
    StoredFile f;
    for (int i = 1; i <= count; ++i)
        f.units.push_back({std::to_string(i), std::string(text) + " " + std::to_string(i), {}});
    return f;
}

void expect_one_line_off(const UnitStore& store) {
    EXPECT_TRUE(store.off());
    const std::string line = store_trouble_line(store.off_reason());
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

#ifdef _WIN32
// Runs `work` in `n` child processes that start together, on `server`; their exit codes.
// Windows has no fork: each child is this executable running the same test
// again on the same server, which calls in_processes and there runs only its
// own share of the work.
constexpr const char* CHILD_ENV = "LUMERITH_PG_CHILD";  // "INDEX GATE-EVENT"

std::vector<int> in_processes(const PgServer& server, int n, const std::function<int(int)>& work) {
    if (const char* child = std::getenv(CHILD_ENV); child && *child) {
        int index = -1;
        char gate_name[128] = {};
        std::sscanf(child, "%d %127s", &index, gate_name);
        const HANDLE gate = OpenEventA(SYNCHRONIZE, FALSE, gate_name);
        if (gate) WaitForSingleObject(gate, 60'000);
        int code = 99;
        try {
            code = work(index);
        } catch (...) {
            code = 98;
        }
        std::fflush(nullptr);
        ExitProcess(static_cast<UINT>(code));
    }
    static int gates = 0;
    const std::string gate_name =
        "lumerith-pg-gate-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++gates);
    const HANDLE gate = CreateEventA(nullptr, TRUE, FALSE, gate_name.c_str());
    if (!gate) throw std::runtime_error("CreateEvent");
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    std::wstring command =
        L"\"" + std::wstring(self) + L"\" --gtest_filter=" + std::wstring(filter.begin(), filter.end());
    SetEnvironmentVariableA(PG_ADOPT_ENV, server.adopt_text().c_str());
    std::vector<PROCESS_INFORMATION> children;
    for (int i = 0; i < n; ++i) {
        SetEnvironmentVariableA(CHILD_ENV, (std::to_string(i) + " " + gate_name).c_str());
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        std::wstring line = command;
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            throw std::runtime_error("CreateProcess failed");
        children.push_back(pi);
    }
    SetEnvironmentVariableA(CHILD_ENV, nullptr);
    SetEnvironmentVariableA(PG_ADOPT_ENV, nullptr);
    SetEvent(gate);
    std::vector<int> codes;
    for (const PROCESS_INFORMATION& pi : children) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        codes.push_back(static_cast<int>(code));
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(gate);
    return codes;
}

#else
// Runs `work` in `n` child processes that start together, on `server`; their exit codes.
std::vector<int> in_processes(const PgServer& /*server*/, int n, const std::function<int(int)>& work) {
    int gate[2];
    if (::pipe(gate) != 0) throw std::runtime_error("pipe");
    std::vector<pid_t> children;
    for (int i = 0; i < n; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            // Blocks until the parent closes its end: all start at once.
            while (::read(gate[0], &c, 1) > 0) {
            }
            int code = 99;
            try {
                code = work(i);
            } catch (...) {
                code = 98;
            }
            ::_exit(code);
        }
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    std::vector<int> codes;
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    return codes;
}
#endif

class PgStoreTest : public ::testing::Test {
protected:
    PgServer server;
};

TEST_F(PgStoreTest, EntriesComeBackExactly) {
    LUMERITH_START_PG(server);
    auto store = open_pg_store(server.url());
    ASSERT_FALSE(store->off()) << store_trouble_line(store->off_reason());

    StoredFile japanese;
    japanese.units = {{"1", "見積書 第3版\n合計 ¥12,000 社外秘", {"注釈: 要確認", "赤字"}}, {"2", "", {}}};
    StoredFile nul;
    nul.units = {{"Sheet\0"s, "a\0b\0\0c"s, {"\0"s}}};
    StoredFile failed;
    failed.failure = FileFailure{"", FailureKind::encrypted, "the file needs a password", "PDF search", false};
    StoredFile partial = pages("before the damage", 3);
    partial.failure =
        FileFailure{"", FailureKind::damaged, "the file is damaged: page 4 cannot be read", "PDF search", false};
    partial.failure_swallowed = true;
    StoredFile big = pages(std::string(3 << 20, 'x'), 2);  // past the server's in-line limit: stored apart, compressed
    const std::vector<std::pair<std::string, StoredFile>> cases = {
        {"/srv/共有/見積/a.pdf", japanese}, {"/srv/nul.xlsx", nul},  {"/srv/locked.pdf", failed},
        {"/srv/partial.pdf", partial},      {"/srv/empty.docx", {}}, {"/srv/big.pdf", big},
    };
    for (const auto& [path, file] : cases) store->put(stamp(path), PDF, file);
    store->flush();
    // Another client finds them.
    auto other = open_pg_store(server.url());
    for (const auto& [path, file] : cases) {
        SCOPED_TRACE(path);
        const std::optional<StoredFile> found = other->find(stamp(path), PDF);
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, file);
        // The server keeps the cache's own bytes of the entry, as they were given.
        EXPECT_EQ(other->find_encoded(stamp(path), PDF), encode_stored_file(file));
    }
    // A client that fetches the entries ahead, a batch at a time, finds the
    // same; the big one, left on the server by the batch, is asked about alone.
    auto ahead = open_pg_store(server.url());
    std::vector<std::string> paths{"/srv/none.pdf"};
    for (const auto& c : cases) paths.push_back(c.first);
    ahead->expect(paths);
    EXPECT_FALSE(ahead->find(stamp("/srv/none.pdf"), PDF));
    for (const auto& [path, file] : cases) EXPECT_EQ(ahead->find(stamp(path), PDF), file) << path;
    // What this client wrote is packed as the server unpacks fastest.
    EXPECT_EQ(server.sql("SELECT pg_column_compression(body) FROM lumerith_entries WHERE octet_length(body) > 1000000"),
              "lz4");
    EXPECT_EQ(other->stats().entries, cases.size());
    EXPECT_GT(other->stats().bytes, 0u);

    // A body damaged on the server is a miss, never an error; the file read
    // again replaces it.
    server.sql("UPDATE lumerith_entries SET body = substring(body from 1 for 20)");
    EXPECT_FALSE(other->find(stamp("/srv/big.pdf"), PDF));
    EXPECT_FALSE(other->find_encoded(stamp("/srv/big.pdf"), PDF));
    other->put(stamp("/srv/big.pdf"), PDF, big);
    EXPECT_EQ(other->find(stamp("/srv/big.pdf"), PDF), big);
    EXPECT_FALSE(other->off()) << store_trouble_line(other->off_reason());
}

TEST_F(PgStoreTest, OnlyTheSameSharedStateHits) {
    LUMERITH_START_PG(server);
    auto store = open_pg_store(server.url());
    const FileStamp kept = stamp("/srv/a.pdf");
    store->put(kept, PDF, pages("old"));

    FileStamp other_machine = kept;  // what differs between clients is not in the key
    other_machine.ctime_ns = 1;
    other_machine.device = 100;
    other_machine.inode = 200;
    EXPECT_TRUE(store->find(other_machine, PDF));

    FileStamp bigger = kept;
    bigger.size += 1;
    FileStamp touched = kept;
    touched.mtime_ns += 1;  // one nanosecond
    FileStamp elsewhere = kept;
    elsewhere.path = "/srv/A.pdf";
    for (const FileStamp& s : {bigger, touched, elsewhere}) EXPECT_FALSE(store->find(s, PDF)) << s.path;
    EXPECT_FALSE(store->find(kept, ReaderId{"pdf", 4}));
    EXPECT_FALSE(store->find(kept, ReaderId{"docx", 3}));

    // Fetched ahead, the same key decides.
    for (const FileStamp& s : {bigger, touched, elsewhere}) {
        auto ahead = open_pg_store(server.url());
        ahead->expect(std::vector<std::string>{kept.path, elsewhere.path});
        EXPECT_FALSE(ahead->find(s, PDF)) << s.path;
    }
    auto ahead = open_pg_store(server.url());
    ahead->expect(std::vector<std::string>{kept.path});
    EXPECT_FALSE(ahead->find(kept, ReaderId{"pdf", 4}));
    EXPECT_TRUE(ahead->find(kept, PDF));  // asked again: alone

    // The changed file is read again and replaces its entry: one per path.
    store->put(touched, PDF, pages("new"));
    EXPECT_FALSE(store->find(kept, PDF));
    EXPECT_EQ(store->find(touched, PDF), pages("new"));
    EXPECT_EQ(server.sql("SELECT count(*) FROM lumerith_entries"), "1");
    EXPECT_FALSE(store->off()) << store_trouble_line(store->off_reason());
}

TEST_F(PgStoreTest, HostileTextIsOnlyEverData) {
    LUMERITH_START_PG(server);
    auto store = open_pg_store(server.url());
    const std::vector<std::string> hostile = {
        "/srv/'); DROP TABLE lumerith_entries; --.pdf",
        "/srv/\"quoted\" 'single' `back`.pdf",
        "/srv/back\\slash\\\\'.pdf",
        "/srv/$1 $2 %s %n ?.pdf",
        "/srv/E'\\x00'::bytea;.pdf",
        "/srv/\xff\xfe not utf-8 \xc3(.pdf",
        "/srv/改行\nと\tタブ.pdf",
    };
    for (const std::string& path : hostile) {
        StoredFile f;
        f.units = {{"'); DROP TABLE lumerith_schema; --", path + "\\'; DELETE FROM lumerith_entries; --", {"\\x00'"}}};
        store->put(stamp(path), PDF, f);
    }
    for (const std::string& path : hostile) {
        SCOPED_TRACE(path);
        const std::optional<StoredFile> found = store->find(stamp(path), PDF);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->units.at(0).text, path + "\\'; DELETE FROM lumerith_entries; --");
    }
    store->drop_missing("/srv/'); DROP TABLE lumerith_entries; --", {});
    EXPECT_FALSE(store->off()) << store_trouble_line(store->off_reason());
    EXPECT_EQ(server.sql("SELECT count(*) FROM lumerith_entries"), std::to_string(hostile.size()));
    EXPECT_EQ(server.sql("SELECT max(version) FROM lumerith_schema"), "1");
}

TEST_F(PgStoreTest, DropMissingTakesOnlyWhatIsGoneUnderTheFolder) {
    LUMERITH_START_PG(server);
    auto store = open_pg_store(server.url());
    for (const char* path : {"/srv/a/x.pdf", "/srv/a/sub/y.pdf", "/srv/a/sub/gone.pdf", "/srv/ab/z.pdf", "/srv/a.pdf"})
        store->put(stamp(path), PDF, pages(path));
    const std::vector<std::string> present = {"/srv/a/x.pdf", "/srv/a/sub/y.pdf"};
    store->drop_missing("/srv/a", present);
    EXPECT_FALSE(store->find(stamp("/srv/a/sub/gone.pdf"), PDF));
    for (const char* path : {"/srv/a/x.pdf", "/srv/a/sub/y.pdf", "/srv/ab/z.pdf", "/srv/a.pdf"})
        EXPECT_TRUE(store->find(stamp(path), PDF)) << path;
    store->drop_missing("/srv/", {});
    EXPECT_EQ(store->stats().entries, 0u);

    store->put(stamp("/srv/a.pdf"), PDF, pages("a"));
    store->clear();
    EXPECT_EQ(store->stats().entries, 0u);
    EXPECT_FALSE(store->off()) << store_trouble_line(store->off_reason());
}

// Both are the first clients: both find no tables, one makes them; both read
// the same new file and put it: one entry.
TEST_F(PgStoreTest, TwoProcessesPuttingTheSameNewFilesLeaveOneEntryEach) {
    LUMERITH_START_PG(server);
    const std::string url = server.url();
    constexpr int FILES = 40;
    const std::vector<int> codes = in_processes(server, 2, [&](int) {
        auto store = open_pg_store(url);
        for (int i = 0; i < FILES; ++i)
            store->put(stamp("/srv/same/" + std::to_string(i) + ".pdf"), PDF, pages("same"));
        if (store->off()) std::fprintf(stderr, "%s\n", store_trouble_line(store->off_reason()).c_str());
        return store->off() ? 1 : 0;
    });
    EXPECT_EQ(codes, std::vector<int>(2, 0));
    EXPECT_EQ(server.sql("SELECT count(*) FROM lumerith_entries"), std::to_string(FILES));
    EXPECT_EQ(server.sql("SELECT count(DISTINCT path) FROM lumerith_entries"), std::to_string(FILES));
    EXPECT_EQ(server.sql("SELECT count(*) FROM lumerith_schema"), "1");
    auto store = open_pg_store(url);
    EXPECT_EQ(store->find(stamp("/srv/same/7.pdf"), PDF), pages("same"));
}

// Sixteen clients start on an empty server at once: each fills its own files
// and a common set, then finds all of them; none fails, none sees a half or
// foreign entry.
TEST_F(PgStoreTest, SixteenProcessesFillAndFindAtOnce) {
    LUMERITH_START_PG(server);
    const std::string url = server.url();
    constexpr int CLIENTS = 16;
    constexpr int OWN = 30;
    constexpr int COMMON = 30;
    const std::vector<int> codes = in_processes(server, CLIENTS, [&](int me) {
        auto store = open_pg_store(url);
        auto own = [&](int i) { return stamp("/srv/c" + std::to_string(me) + "/" + std::to_string(i) + ".pdf"); };
        auto common = [](int i) { return stamp("/srv/common/" + std::to_string(i) + ".pdf"); };
        for (int i = 0; i < std::max(OWN, COMMON); ++i) {
            if (i < OWN) store->put(own(i), PDF, pages("client " + std::to_string(me), 1 + i % 4));
            if (i < COMMON) store->put(common(i), PDF, pages("common", 1 + i % 3));
        }
        for (int i = 0; i < OWN; ++i)
            if (store->find(own(i), PDF) != pages("client " + std::to_string(me), 1 + i % 4)) return 2;
        for (int i = 0; i < COMMON; ++i)
            if (store->find(common(i), PDF) != pages("common", 1 + i % 3)) return 3;
        if (store->off()) std::fprintf(stderr, "%s\n", store_trouble_line(store->off_reason()).c_str());
        return store->off() ? 1 : 0;
    });
    EXPECT_EQ(codes, std::vector<int>(CLIENTS, 0));
    EXPECT_EQ(server.sql("SELECT count(*) FROM lumerith_entries"), std::to_string(CLIENTS * OWN + COMMON));
}

TEST_F(PgStoreTest, ServerStoppedMidSearchTurnsTheIndexOffForGood) {
    LUMERITH_START_PG(server);
    auto store = open_pg_store(server.url());
    store->put(stamp("/srv/a.pdf"), PDF, pages("a"));
    ASSERT_TRUE(store->find(stamp("/srv/a.pdf"), PDF));
    server.stop();

    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(store->find(stamp("/srv/a.pdf"), PDF));
    expect_one_line_off(*store);
    const std::string line = store_trouble_line(store->off_reason());
    // The rest of the search: nothing throws, nothing waits, the line stays the first.
    store->put(stamp("/srv/b.pdf"), PDF, pages("b"));
    EXPECT_FALSE(store->find(stamp("/srv/b.pdf"), PDF));
    store->drop_missing("/srv", {});
    store->flush();
    store->clear();
    EXPECT_EQ(store->stats().entries, 0u);
    EXPECT_EQ(store_trouble_line(store->off_reason()), line);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// A server that stops answering without closing the line (a hung host, a
// cable pulled): the client's own deadline ends the wait.
TEST_F(PgStoreTest, ServerThatStopsAnsweringIsOffAfterTheDeadline) {
    LUMERITH_START_PG(server);
    auto store = open_pg_store(server.url());
    store->put(stamp("/srv/a.pdf"), PDF, pages("a"));
    const std::string backend = server.sql(
        "SELECT pid FROM pg_stat_activity WHERE backend_type = 'client backend' AND pid <> pg_backend_pid()");
    ASSERT_FALSE(backend.empty());
    const long pid = std::stol(backend);
    ASSERT_NO_THROW(server.pause_process(pid));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(store->find(stamp("/srv/a.pdf"), PDF));
    const auto waited = std::chrono::steady_clock::now() - started;
    server.resume_process(pid);
    expect_one_line_off(*store);
    EXPECT_LT(waited, std::chrono::seconds(15));
    EXPECT_FALSE(store->find(stamp("/srv/a.pdf"), PDF));  // off for good, at once
}

// The search's reading threads share one store.
TEST_F(PgStoreTest, ThreadsShareOneStore) {
    LUMERITH_START_PG(server);
    auto store = open_pg_store(server.url());
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                const FileStamp s = stamp("/srv/t" + std::to_string(t) + "/" + std::to_string(i) + ".pdf");
                store->put(s, PDF, pages(s.path));
                if (store->find(s, PDF) != pages(s.path)) ++wrong;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(store->stats().entries, 200u);
    EXPECT_FALSE(store->off()) << store_trouble_line(store->off_reason());

    // Threads that ask in an order of their own about files fetched ahead
    // each get their own file's entry.
    auto ahead = open_pg_store(server.url());
    std::vector<std::string> paths;
    for (int i = 0; i < 50; ++i)
        for (int t = 0; t < 4; ++t) paths.push_back("/srv/t" + std::to_string(t) + "/" + std::to_string(i) + ".pdf");
    ahead->expect(paths);
    threads.clear();
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = t % 2 ? 49 : 0; i >= 0 && i < 50; i += t % 2 ? -1 : 1) {
                const FileStamp s = stamp("/srv/t" + std::to_string(t) + "/" + std::to_string(i) + ".pdf");
                if (ahead->find(s, PDF) != pages(s.path)) ++wrong;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_FALSE(ahead->off()) << store_trouble_line(ahead->off_reason());
}

// More files than the fetching may hold ahead. The files a search never
// asks about (their readers skip them) must not hold up the batches of those
// it asks about next, and every answer is its own file's.
std::vector<std::string> put_many(UnitStore& store, const std::string& folder, int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back(folder + "/" + std::to_string(i) + ".pdf");
        store.put(stamp(paths.back()), PDF, pages(paths.back()));
    }
    return paths;
}

TEST_F(PgStoreTest, FilesNeverAskedAboutDoNotHoldUpTheFetchingAhead) {
    LUMERITH_START_PG(server);
    auto store = open_pg_store(server.url());
    const std::vector<std::string> paths = put_many(*store, "/srv/many", 1200);
    ASSERT_FALSE(store->off()) << store_trouble_line(store->off_reason());

    auto ahead = open_pg_store(server.url());
    ahead->expect(paths);
    // Two threads ask about every third file of the second half, each in its
    // own order; the first half is never asked about until the end.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t i = 600 + static_cast<std::size_t>(t); i < paths.size(); i += 3)
                if (ahead->find(stamp(paths[i]), PDF) != pages(paths[i])) ++wrong;
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
    // Dropped for room or never fetched: asked about alone, still its own.
    for (const std::size_t i : {std::size_t{0}, std::size_t{599}, std::size_t{600}, paths.size() - 1})
        EXPECT_EQ(ahead->find(stamp(paths[i]), PDF), pages(paths[i])) << paths[i];
    EXPECT_FALSE(ahead->off()) << store_trouble_line(ahead->off_reason());
}

// The server goes while the next batches are on their way: the threads that
// wait for them are not left waiting, none gets another file's entry, and
// the index is off with its one line.
TEST_F(PgStoreTest, ServerGoneWhileFetchingAheadLeavesNoThreadWaiting) {
    LUMERITH_START_PG(server);
    auto store = open_pg_store(server.url());
    const std::vector<std::string> paths = put_many(*store, "/srv/going", 1200);
    auto ahead = open_pg_store(server.url());
    ahead->expect(paths);
    ASSERT_EQ(ahead->find(stamp(paths[0]), PDF), pages(paths[0]));
    server.stop();

    const auto started = std::chrono::steady_clock::now();
    std::atomic<int> wrong{0};
    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t i = 1 + static_cast<std::size_t>(t); i < paths.size(); i += 2) {
                const std::optional<StoredFile> f = ahead->find(stamp(paths[i]), PDF);
                if (f && *f != pages(paths[i])) ++wrong;
                if (f) ++found;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_LT(found, static_cast<int>(paths.size()) - 1);  // the bound held: not all had come
    expect_one_line_off(*ahead);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(PgStoreTest, ServerNotThereIsOffWithOneLine) {
    TempDir empty;
    const std::vector<std::string> urls = {"postgresql:///postgres?host=" + empty.str() + "&user=lumerith",
                                           "postgresql://lumerith@127.0.0.1:1/postgres", "postgresql://[",
                                           "not a url at all ="};
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        const auto started = std::chrono::steady_clock::now();
        auto store = open_pg_store(url);
        expect_one_line_off(*store);
        EXPECT_FALSE(store->find(stamp("/srv/a.pdf"), PDF));
        store->put(stamp("/srv/a.pdf"), PDF, pages("a"));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    }
}

TEST_F(PgStoreTest, NewerTablesTurnTheIndexOffAndStayUntouched) {
    LUMERITH_START_PG(server);
    open_pg_store(server.url())->put(stamp("/srv/a.pdf"), PDF, pages("a"));
    server.sql("UPDATE lumerith_schema SET version = $1", {std::to_string(PG_SCHEMA_VERSION + 1)});

    auto store = open_pg_store(server.url());
    expect_one_line_off(*store);
    EXPECT_NE(store_trouble_line(store->off_reason()).find("newer"), std::string::npos)
        << store_trouble_line(store->off_reason());
    EXPECT_FALSE(store->find(stamp("/srv/a.pdf"), PDF));
    store->clear();
    store->put(stamp("/srv/b.pdf"), PDF, pages("b"));
    EXPECT_EQ(server.sql("SELECT count(*) FROM lumerith_entries"), "1");
}

// A role that may only read (a reader's role, a read replica) finds what
// the writers kept and quietly keeps nothing itself; one that may not delete
// still keeps.
TEST_F(PgStoreTest, RolesWithFewerRightsFindAndKeepWhatTheyMay) {
    LUMERITH_START_PG(server);
    open_pg_store(server.url())->put(stamp("/srv/a.pdf"), PDF, pages("a"));
    server.create_login_role("reader");
    server.sql("GRANT SELECT ON lumerith_entries, lumerith_schema TO reader");

    auto store = open_pg_store(server.url("reader"));
    ASSERT_FALSE(store->off()) << store_trouble_line(store->off_reason());
    EXPECT_EQ(store->find(stamp("/srv/a.pdf"), PDF), pages("a"));
    store->put(stamp("/srv/b.pdf"), PDF, pages("b"));
    store->drop_missing("/srv", {});
    store->clear();
    EXPECT_EQ(store->find(stamp("/srv/a.pdf"), PDF), pages("a"));
    EXPECT_FALSE(store->off()) << store_trouble_line(store->off_reason());
    EXPECT_EQ(server.sql("SELECT count(*) FROM lumerith_entries"), "1");

    // A server that takes no writes at all, as a read replica answers.
    server.create_login_role("standby");
    server.sql("GRANT SELECT, INSERT, UPDATE, DELETE ON lumerith_entries TO standby");
    server.sql("GRANT SELECT ON lumerith_schema TO standby");
    server.sql("ALTER ROLE standby SET default_transaction_read_only = on");
    auto standby = open_pg_store(server.url("standby"));
    standby->put(stamp("/srv/c.pdf"), PDF, pages("c"));
    standby->drop_missing("/srv", {});
    EXPECT_EQ(standby->find(stamp("/srv/a.pdf"), PDF), pages("a"));
    EXPECT_FALSE(standby->off()) << store_trouble_line(standby->off_reason());
    EXPECT_EQ(server.sql("SELECT count(*) FROM lumerith_entries"), "1");

    // A role that may keep but not delete (the server's owner prunes): a
    // refused drop leaves keeping on.
    server.create_login_role("keeper");
    server.sql("GRANT SELECT, INSERT, UPDATE ON lumerith_entries TO keeper");
    server.sql("GRANT SELECT ON lumerith_schema TO keeper");
    auto keeper = open_pg_store(server.url("keeper"));
    keeper->drop_missing("/srv", {});
    keeper->clear();
    keeper->put(stamp("/srv/b.pdf"), PDF, pages("b"));
    EXPECT_EQ(keeper->find(stamp("/srv/b.pdf"), PDF), pages("b"));
    EXPECT_FALSE(keeper->off()) << store_trouble_line(keeper->off_reason());
    EXPECT_EQ(server.sql("SELECT count(*) FROM lumerith_entries"), "2");

    // On a server without the tables, such a role cannot make them: off.
    PgServer fresh;
    LUMERITH_START_PG(fresh);
    fresh.create_login_role("reader");
    fresh.sql("REVOKE CREATE ON SCHEMA public FROM PUBLIC");
    auto lost = open_pg_store(fresh.url("reader"));
    expect_one_line_off(*lost);
}

}  // namespace
}  // namespace lumerith::testing
