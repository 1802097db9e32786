// The search session both front ends drive: the checks in the window's order,
// the worker's messages folded into progress, and the worker's threads, which
// never outlive the search or the session. Also the queue's wait.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "search/search_texts.h"
#include "search/session.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

TEST(SearchSession, RefusalsComeInTheWindowsOrder) {
    struct Case {
        const char* name;
        std::string keywords;
        std::vector<std::string> folders;
        bool running;
        SearchRefusal expected;
    } cases[] = {
        {"blank keyword beats everything", " \t\u3000", {"", " "}, true, SearchRefusal::no_keyword},
        {"no folder beats running", "a", {" ", ""}, true, SearchRefusal::no_folder},
        {"running", "a", {"/x"}, true, SearchRefusal::already_running},
        {"collecting", "a", {"/x"}, false, SearchRefusal::already_running},
        {"accepted", "a", {"/x"}, false, SearchRefusal::none},
    };
    for (const Case& c : cases) {
        SearchSession s;
        s.is_searching = c.running;
        // The files of an accepted request are still being collected.
        s.collecting = std::string_view(c.name) == "collecting";
        EXPECT_EQ(s.check({c.keywords, SearchMode::all_keywords, c.folders}).refusal, c.expected) << c.name;
    }
    EXPECT_STREQ(refusal_text(SearchRefusal::no_folder), search_texts::MSG_NO_FOLDER);
}

TEST(SearchSession, CheckedInputsAreTrimmedSplitAndKeepTheirPlaces) {
    SearchSession s;
    const CheckedSearch c = s.check({" 見積\u3000 invoice 見積 ", SearchMode::any_keyword, {" /b ", "", "  ", "/a"}});
    EXPECT_EQ(c.keyword_text, "見積\u3000 invoice 見積");
    EXPECT_EQ(c.keywords, (std::vector<std::string>{"見積", "invoice", "見積"}));
    EXPECT_EQ(c.trimmed_fields, (std::vector<std::string>{"/b", "", "", "/a"}));
    EXPECT_EQ(c.folders, (std::vector<std::string>{"/b", "/a"}));
    EXPECT_EQ(c.mode, SearchMode::any_keyword);
}

TEST(ResultQueue, WaitEndsWithTheFirstItemOrAtTheTimeout) {
    using namespace std::chrono_literals;
    ConcurrentQueue<int> q;
    // Nothing comes: the wait gives up empty-handed.
    EXPECT_FALSE(q.wait_for_item(20ms));
    // An item put while the consumer waits wakes it long before its timeout.
    const auto start = std::chrono::steady_clock::now();
    std::jthread producer([&] {
        std::this_thread::sleep_for(50ms);
        q.put(7);
    });
    EXPECT_TRUE(q.wait_for_item(60s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
    // The wait takes nothing; an item already waiting ends it at once.
    EXPECT_TRUE(q.wait_for_item(0ms));
    EXPECT_EQ(q.try_get(), 7);
    EXPECT_FALSE(q.wait_for_item(0ms));
}

// Takes every message until the done item, waiting for the worker.
std::vector<SearchMessage> drain(SearchSession& s) {
    std::vector<SearchMessage> out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (s.is_searching && std::chrono::steady_clock::now() < end) {
        if (auto m = s.take()) {
            out.push_back(std::move(*m));
        } else {
            s.wait_for_message(std::chrono::seconds(1));
        }
    }
    return out;
}

TEST(SearchSession, ProgressFollowsTheMessagesAndTheDoneItemEndsTheSearch) {
    SearchSession s;
    // Files named "hit..." give two places each; others give nothing.
    s.worker_options.search_file = [](const std::string& path, std::span<const std::string>) {
        SearchResult r;
        if (path.starts_with("/hit")) r = {{{"行1", 1, "p"}, {"行2", 1, "q"}}, 2};
        return FileOutcome(r);
    };
    // Leftovers of an earlier search are dropped when the next one starts.
    s.result_queue->put(SearchMessage::make_progress({1, 1, 0, "/stale"}));
    const CheckedSearch c = s.check({"k", SearchMode::all_keywords, {"/"}});
    s.start(c, {"/hit1", "/miss", "/hit2"});
    EXPECT_TRUE(s.is_searching);
    const auto msgs = drain(s);
    ASSERT_FALSE(s.is_searching);
    EXPECT_EQ(msgs.front().tag, SearchMessage::Tag::row);
    EXPECT_EQ(s.progress.total_files, 3);
    EXPECT_EQ(s.progress.files_done, 3);
    EXPECT_EQ(s.progress.files_matched, 2);
    EXPECT_EQ(s.progress.rows, 4);
    ASSERT_TRUE(s.progress.done);
    EXPECT_EQ(*s.progress.done, (SearchDone{3, 2, false}));
    EXPECT_EQ(done_status_text(*s.progress.done), "検索完了: 3 ファイル中 2 ファイルにヒット");
    EXPECT_EQ(done_box_text(*s.progress.done, 4), "検索が完了しました。\nヒット件数: 4 件");
    EXPECT_FALSE(s.cancel());  // nothing runs any more
}

TEST(SearchSession, CancelStopsBeforeTheNextFile) {
    SearchSession s;
    std::atomic<int> calls{0};
    s.worker_options.search_file = [&](const std::string&, std::span<const std::string>) {
        // The first file cancels the search from inside, as a press of "中止" would.
        if (calls++ == 0) s.cancel_search_flag->store(true);
        return FileOutcome();
    };
    s.start(s.check({"k", SearchMode::all_keywords, {"/"}}), {"/a", "/b", "/c"});
    drain(s);
    ASSERT_TRUE(s.progress.done);
    EXPECT_TRUE(s.progress.done->cancelled);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(done_status_text(*s.progress.done), "検索中止: 3 ファイル中 0 ファイルにヒット（中断時点）");
}

// A session that goes while its search is deep inside large files (the window
// closed, the command line stopped by a failure) stops the search and waits
// for every thread of it: the readers give up within the file, so nothing of
// the search is left to run, and no row of it is posted.
TEST(SearchSession, GoingMidSearchStopsAndJoinsEveryThread) {
    testing::TempDir d;
    // Eight gigabytes of zeros each, the keyword only at their very end: long to read on any machine.
    const std::string a = d.create_sparse("a.txt", std::uintmax_t{1} << 33, "KEY\n");
    const std::string b = d.create_sparse("b.txt", std::uintmax_t{1} << 33, "KEY\n");
    // A sanitizer's helper thread starts with the first thread: counted in both.
    std::jthread([] {}).join();
    const int threads_before = testing::thread_count();
    std::shared_ptr<ResultQueue> queue;
    {
        SearchSession s;
        s.worker_options.jobs = 2;  // the session's thread and one more reader
        queue = s.result_queue;
        s.start(s.check({"KEY", SearchMode::all_keywords, {d.str()}}), {a, b, a});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // inside the first files
        EXPECT_EQ(testing::thread_count(), threads_before + 2);
    }
    EXPECT_EQ(testing::thread_count(), threads_before);
    const auto items = queue->take_all();
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(items.back().tag, SearchMessage::Tag::done);
    EXPECT_EQ(items.back().done, (SearchDone{3, 0, true}));
}

TEST(SearchSession, KeepsTheFailuresOfTheLastSearchInFileOrder) {
    SearchSession s;
    s.worker_options.search_file = [](const std::string& path, std::span<const std::string>) -> FileOutcome {
        if (path.starts_with("/bad")) throw std::runtime_error("damaged");
        FileOutcome r;
        if (path == "/quiet") r.failure = FileFailure{path, FailureKind::unreadable, "unread", "search", true};
        return r;
    };
    s.start(s.check({"k", SearchMode::all_keywords, {"/"}}), {"/bad1", "/good", "/quiet", "/bad2"});
    drain(s);
    ASSERT_TRUE(s.progress.done);
    EXPECT_EQ(s.progress.done->failed_files, 3);
    EXPECT_EQ(s.failures(), (std::vector<FileFailure>{
                                {"/bad1", FailureKind::unreadable, "damaged", "search"},
                                {"/quiet", FailureKind::unreadable, "unread", "search", true},
                                {"/bad2", FailureKind::unreadable, "damaged", "search"},
                            }));
    // The next search starts with none.
    s.start(s.check({"k", SearchMode::all_keywords, {"/"}}), {"/good"});
    EXPECT_TRUE(s.failures().empty());
    drain(s);
    EXPECT_TRUE(s.failures().empty());
}

}  // namespace
}  // namespace lumerith
