// The search session both front ends drive: the checks in the window's order,
// the walk and the cache on its own thread, the worker's messages folded into
// progress, and the threads, which never outlive the search or the session.
// Also the queue's wait.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "cache/sqlite_store.h"
#include "cache/text_cache.h"
#include "platform/paths.h"
#include "results/search_texts.h"
#include "results/search_wording.h"
#include "search/session.h"
#include "support/pdf_builder.h"
#include "support/process.h"
#include "support/scan_builder.h"
#include "support/temp_dir.h"

namespace lumerith {
namespace {

using testing::GreyPage;

// A search held on the session's thread before its files are collected,
// until released (or the test ends).
class HeldSearch {
public:
    explicit HeldSearch(SearchSession& s) {
        s.use_script([state = state_](ResultQueue& q) {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&] { return state->released; });
            q.put(SearchMessage::make_collected({0, {}}));
            q.put(SearchMessage::make_done({0, 0, false, 0, true}));
        });
    }
    void release() {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
        state_->changed.notify_all();
    }
    ~HeldSearch() { release(); }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

TEST(SearchSession, RefusalsComeInTheWindowsOrder) {
    struct Case {
        const char* name;
        std::string keywords;
        std::vector<std::string> folders;
        bool running;  // still collecting the files of an accepted request
        SearchRefusal expected;
    } cases[] = {
        {"blank keyword beats everything", " \t\u3000", {"", " "}, true, SearchRefusal::no_keyword},
        {"no folder beats running", "a", {" ", ""}, true, SearchRefusal::no_folder},
        {"running", "a", {"/x"}, true, SearchRefusal::already_running},
        {"accepted", "a", {"/x"}, false, SearchRefusal::none},
    };
    for (const Case& c : cases) {
        SearchSession s;
        HeldSearch held(s);
        if (c.running) s.start(s.check({"k", SearchMode::all_keywords, {"/"}}), {});
        EXPECT_EQ(s.is_collecting(), c.running) << c.name;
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
    while (s.is_searching() && std::chrono::steady_clock::now() < end) {
        if (auto m = s.take()) {
            out.push_back(std::move(*m));
        } else {
            s.wait_for_message(std::chrono::seconds(1));
        }
    }
    return out;
}

// Options that search these files as if collected, without a cache.
SearchOptions given_files(std::vector<std::string> files) {
    SearchOptions o;
    o.files = std::move(files);
    return o;
}

TEST(SearchSession, ProgressFollowsTheMessagesAndTheDoneItemEndsTheSearch) {
    SearchSession s;
    // Files named "hit..." give two places each; others give nothing.
    s.use_file_search([](const std::string& path, std::span<const std::string>) {
        SearchResult r;
        if (path.starts_with("/hit")) r = {{{"行1", 1, "p"}, {"行2", 1, "q"}}, 2};
        return FileOutcome(r);
    });
    // Leftovers of an earlier search are dropped when the next one starts.
    s.queue()->put(SearchMessage::make_progress({1, 1, 0, "/stale"}));
    const CheckedSearch c = s.check({"k", SearchMode::all_keywords, {"/"}});
    s.start(c, given_files({"/hit1", "/miss", "/hit2"}));
    EXPECT_TRUE(s.is_searching());
    const auto msgs = drain(s);
    ASSERT_FALSE(s.is_searching());
    ASSERT_GE(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].tag, SearchMessage::Tag::collected);
    EXPECT_EQ(msgs[0].collected, (FilesCollected{3, {}}));
    EXPECT_EQ(msgs[1].tag, SearchMessage::Tag::row);
    EXPECT_EQ(s.progress().total_files, 3);
    EXPECT_EQ(s.progress().files_done, 3);
    EXPECT_EQ(s.progress().files_matched, 2);
    EXPECT_EQ(s.progress().rows, 4);
    ASSERT_TRUE(s.progress().done);
    EXPECT_EQ(*s.progress().done, (SearchDone{3, 2, false}));
    EXPECT_EQ(done_status_text(*s.progress().done), "検索完了: 3 ファイル中 2 ファイルにヒット");
    EXPECT_EQ(done_box_text(*s.progress().done, 4), "検索が完了しました。\nヒット件数: 4 件");
    EXPECT_EQ(progress_line_text(s.progress()), "3/3 ファイル  ヒット 2 ファイル");
    EXPECT_FALSE(s.cancel());  // nothing runs any more
}

// The session walks the folders itself, on its own thread: what it found,
// the folders it could not list, and a search of no file that says so.
TEST(SearchSession, CollectsTheFilesItselfAndSaysWhenThereAreNone) {
    testing::TempDir d;
    d.create("docs/a.txt", "key");
    d.create("docs/sub/b.md", "no");
    d.create("empty/readme", "key");
    const std::string missing = d.str() + "/missing";
    struct Case {
        const char* name;
        std::vector<std::string> folders;
        FilesCollected collected;
        SearchDone done;
    } cases[] = {
        {"files", {d.str() + "/docs"}, {2, {}}, {2, 1, false, 0, false}},
        {"a folder that cannot be listed", {missing, d.str() + "/docs"}, {2, {missing}}, {2, 1, false, 0, false}},
        {"no target file", {d.str() + "/empty", missing}, {0, {missing}}, {0, 0, false, 0, true}},
    };
    for (const Case& c : cases) {
        SearchSession s;
        s.start(s.check({"key", SearchMode::all_keywords, c.folders}), {});
        EXPECT_TRUE(s.is_collecting()) << c.name;
        const auto msgs = drain(s);
        ASSERT_GE(msgs.size(), 2u) << c.name;
        EXPECT_EQ(msgs.front().tag, SearchMessage::Tag::collected) << c.name;
        EXPECT_EQ(msgs.front().collected, c.collected) << c.name;
        EXPECT_EQ(msgs.back().tag, SearchMessage::Tag::done) << c.name;
        EXPECT_EQ(msgs.back().done, c.done) << c.name;
        EXPECT_FALSE(s.is_collecting()) << c.name;
        EXPECT_EQ(s.progress().total_files, c.collected.files) << c.name;
    }
}

// A cache that cannot open comes as data before the files, and the search
// reads every file as without one.
TEST(SearchSession, TroublesOfTheCacheArriveAsData) {
    testing::TempDir d;
    d.create("docs/a.txt", "key");
    d.create("not-a-folder", "x");
    SearchSession s;
    SearchOptions o;
    o.use_cache = true;
    const std::string store = d.str() + "/not-a-folder/lumerith";
    o.text_cache = open_text_cache(store);
    s.start(s.check({"key", SearchMode::all_keywords, {d.str() + "/docs"}}), std::move(o));
    const auto msgs = drain(s);
    ASSERT_GE(msgs.size(), 3u);
    ASSERT_EQ(msgs[0].tag, SearchMessage::Tag::trouble);
    EXPECT_EQ(msgs[0].trouble.kind, StoreTroubleKind::cache_open_failed);
    EXPECT_THAT(store_trouble_line(msgs[0].trouble),
                ::testing::StartsWith("the text cache is off for this search: cannot open " +
                                      join_native(store, SQLITE_CACHE_FILE) + ": "));
    EXPECT_EQ(msgs[1].tag, SearchMessage::Tag::collected);
    EXPECT_EQ(s.progress().rows, 1);
    // Said once: nothing more came later.
    for (std::size_t i = 1; i < msgs.size(); ++i) EXPECT_NE(msgs[i].tag, SearchMessage::Tag::trouble) << i;
}

TEST(SearchSession, CancelStopsBeforeTheNextFile) {
    SearchSession s;
    // A mutex and a condition, not atomic waits: those of the Windows build's
    // standard library can miss a wake-up and hang the test.
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    bool cancelled = false;
    s.use_file_search([&](const std::string&, std::span<const std::string>) {
        // The first file waits for "中止" to be pressed meanwhile.
        std::unique_lock lock(mutex);
        if (calls++ == 0) {
            changed.notify_all();
            changed.wait(lock, [&] { return cancelled; });
        }
        return FileOutcome();
    });
    s.start(s.check({"k", SearchMode::all_keywords, {"/"}}), given_files({"/a", "/b", "/c"}));
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return calls > 0; });
        EXPECT_TRUE(s.cancel());
        cancelled = true;
        changed.notify_all();
    }
    drain(s);
    ASSERT_TRUE(s.progress().done);
    EXPECT_TRUE(s.progress().done->cancelled);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(done_status_text(*s.progress().done), "検索中止: 3 ファイル中 0 ファイルにヒット（中断時点）");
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
        SearchOptions o = given_files({a, b, a});
        o.jobs = 2;  // the session's thread and one more reader
        queue = s.queue();
        s.start(s.check({"KEY", SearchMode::all_keywords, {d.str()}}), std::move(o));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // inside the first files
        EXPECT_EQ(testing::thread_count(), threads_before + 2);
    }
    EXPECT_EQ(testing::thread_count(), threads_before);
    const auto items = queue->take_all();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items.front().tag, SearchMessage::Tag::collected);
    ASSERT_EQ(items.back().tag, SearchMessage::Tag::done);
    EXPECT_EQ(items.back().done, (SearchDone{3, 0, true}));
}

TEST(SearchSession, KeepsTheFailuresOfTheLastSearchInFileOrder) {
    SearchSession s;
    s.use_file_search([](const std::string& path, std::span<const std::string>) -> FileOutcome {
        if (path.starts_with("/bad")) throw std::runtime_error("damaged");
        FileOutcome r;
        if (path == "/quiet") r.failure = FileFailure{path, FailureKind::unreadable, "unread", "search", true};
        return r;
    });
    s.start(s.check({"k", SearchMode::all_keywords, {"/"}}), given_files({"/bad1", "/good", "/quiet", "/bad2"}));
    drain(s);
    ASSERT_TRUE(s.progress().done);
    EXPECT_EQ(s.progress().done->failed_files, 3);
    EXPECT_EQ(s.failures(), (std::vector<FileFailure>{
                                {"/bad1", FailureKind::unreadable, "damaged", "search"},
                                {"/quiet", FailureKind::unreadable, "unread", "search", true},
                                {"/bad2", FailureKind::unreadable, "damaged", "search"},
                            }));
    // The next search starts with none.
    s.start(s.check({"k", SearchMode::all_keywords, {"/"}}), given_files({"/good"}));
    EXPECT_TRUE(s.failures().empty());
    drain(s);
    EXPECT_TRUE(s.failures().empty());
}

// Takes every message of a search that reads pictures, folding the pages
// into progress as it goes; `pages` gets the session's page after each one.
std::vector<SearchMessage> drain_slowly(SearchSession& s, std::vector<std::optional<OcrPageProgress>>* pages) {
    std::vector<SearchMessage> out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (s.is_searching() && std::chrono::steady_clock::now() < end) {
        if (auto m = s.take()) {
            if (pages) pages->push_back(s.progress().ocr_page);
            out.push_back(std::move(*m));
        } else {
            s.wait_for_message(std::chrono::seconds(1));
        }
    }
    return out;
}

// A long scan moves on page by page: before each page that recognition
// reads, an item names the file's place, its path, the page and the page
// count, in page order and before the file's own progress item, which
// stays where it was. Pages with text, files with text, a search without
// recognition and a file served by the cache give none.
TEST(OcrPageProgress, EachRecognisedPageIsSaidBeforeItsFilesProgress) {
    testing::TempDir d;
    const GreyPage invoice = testing::scan_lines({"invoice 2027"});
    const GreyPage estimate = testing::scan_lines({"見積書 invoice 2027"});
    d.create("a.txt", "invoice\n");
    testing::write_image_pdf(d.str() + "/scan.pdf", {invoice, estimate, invoice});
    testing::write_pdf(d.str() + "/text.pdf", {testing::text_page({"invoice"}), testing::text_page({"none"})});
    testing::write_tiff(d.str() + "/fax.tiff", {estimate, invoice});
    const std::vector<std::string> files = {d.str() + "/a.txt", d.str() + "/scan.pdf", d.str() + "/text.pdf",
                                            d.str() + "/fax.tiff"};
    const std::shared_ptr<TextCache> cache = open_text_cache(d.str() + "/cache");

    struct Case {
        const char* name;
        bool ocr;
        std::vector<std::vector<int>> pages;  // of each file, in order
    } cases[] = {
        {"read", true, {{}, {1, 2, 3}, {}, {1, 2}}},
        {"replayed from the cache", true, {{}, {}, {}, {}}},
        {"without recognition", false, {{}, {}, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchSession s;
        SearchOptions o = given_files(files);
        o.ocr = c.ocr;
        o.jobs = 3;  // files are read at once, their items still each before their file's progress
        o.use_cache = true;
        o.text_cache = cache;
        s.start(s.check({"invoice 見積書", SearchMode::any_keyword, {d.str()}}), std::move(o));
        std::vector<std::optional<OcrPageProgress>> folded;
        const std::vector<SearchMessage> msgs = drain_slowly(s, &folded);
        ASSERT_TRUE(s.progress().done);
        std::vector<std::vector<int>> pages(files.size());
        std::vector<long long> files_done;  // progress items so far
        for (std::size_t i = 0; i < msgs.size(); ++i) {
            const SearchMessage& m = msgs[i];
            if (m.tag == SearchMessage::Tag::progress) {
                files_done.push_back(m.progress.files_done);
                EXPECT_EQ(folded[i], std::nullopt) << "the file's progress ends its page";
            }
            if (m.tag != SearchMessage::Tag::ocr_page) continue;
            const OcrPageProgress& p = m.ocr_page;
            ASSERT_GE(p.file_number, 1);
            ASSERT_LE(p.file_number, static_cast<long long>(files.size()));
            const std::size_t f = static_cast<std::size_t>(p.file_number - 1);
            EXPECT_EQ(p.path, files[f]);
            EXPECT_EQ(p.pages, static_cast<int>(c.pages[f].size()));
            EXPECT_EQ(std::find(files_done.begin(), files_done.end(), p.file_number), files_done.end())
                << "page " << p.page << " of file " << p.file_number << " after its progress";
            EXPECT_EQ(folded[i], p);
            pages[f].push_back(p.page);
        }
        EXPECT_EQ(pages, c.pages);
        EXPECT_EQ(files_done, (std::vector<long long>{1, 2, 3, 4}));
        // The pictures' rows are there when they are read, from the cache too.
        EXPECT_EQ(s.progress().rows, c.ocr ? 1 + 1 + 3 + 2 : 1 + 1);
    }
}

}  // namespace
}  // namespace lumerith
