// One search as both front ends drive it, the window and the command line:
// check the request in the window's order, then, on the session's own thread,
// open the text cache (or the team's index), collect the files and run the
// worker; cancel it; fold its messages into progress. Everything here belongs
// to the thread that drives the session; the session's thread shares only the
// queue and the cancel flag. It is joined when the done item is taken, and
// stopped and joined when the session goes, so no search outlives its session.
// What the session hands out is data: the front ends put it into words.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "search/worker.h"

namespace lumerith {

struct SearchRequest {
    std::string keyword_text;  // as typed
    SearchMode mode = SearchMode::all_keywords;
    std::vector<std::string> folder_fields;  // as typed, empty ones included
};

// The refusals, in the order they are checked.
enum class SearchRefusal { none, no_keyword, no_folder, already_running };

struct CheckedSearch {
    SearchRefusal refusal = SearchRefusal::none;
    std::string keyword_text;           // trimmed at both ends
    std::vector<std::string> keywords;  // split at white space; repeats kept
    SearchMode mode = SearchMode::all_keywords;
    std::vector<std::string> trimmed_fields;  // every field trimmed, empty ones in place
    std::vector<std::string> folders;         // the non-empty trimmed fields, in order
};

// How one search reads its files, as the front end settled it.
struct SearchOptions {
    // Whether a text cache is used at all (the window's switch, --no-cache);
    // LUMERITH_CACHE=off in the environment turns it off whatever this says
    // (a cache given below excepted).
    bool use_cache = false;
    // The team's server that is the cache; none: the store on this machine.
    std::optional<std::string> index_url;
    unsigned jobs = 0;        // WorkerOptions::jobs
    bool row_chunks = false;  // WorkerOptions::row_chunks
    MatchOptions match;       // WorkerOptions::match
    // Pages that are pictures, and image files, are read by character
    // recognition (the language data of platform/ocr_data.h). When a language
    // file is missing the search says so once, as a trouble, and goes on
    // without.
    bool ocr = false;
    // For tests and benchmarks: a cache they opened themselves, used instead
    // of opening one; and the files, as if collected below the folders.
    std::shared_ptr<TextCache> text_cache;
    std::optional<std::vector<std::string>> files;
};

// The text cache `options` ask for, opened: the team's server, the store on
// this machine, or nothing. For a front end that looks at the cache without
// searching (lumerith-search --cache-stats alone); a search opens its own.
std::shared_ptr<TextCache> open_cache_for(const SearchOptions& options);

// What the messages taken so far say (the worker counts; this keeps the latest).
struct SearchProgress {
    long long total_files = 0;  // known once the files are collected
    long long files_done = 0;
    long long files_matched = 0;  // files that gave rows
    long long rows = 0;
    // The page that recognition reads now: the latest such item since the
    // last progress item, which ends it.
    std::optional<OcrPageProgress> ocr_page;
    std::optional<SearchDone> done;
};

class SearchSession {
public:
    SearchSession();
    // A search still running is cancelled and waited for: the matcher tells
    // the readers to stop at the next unit they hand over.
    ~SearchSession();
    SearchSession(const SearchSession&) = delete;
    SearchSession& operator=(const SearchSession&) = delete;

    // Keyword, then folders, then whether a search already runs.
    CheckedSearch check(const SearchRequest& request) const;

    // Starts the search of an accepted request and returns at once: marks it
    // as running with the flag cleared, drops what an earlier search left in
    // the queue, and on the session's thread opens the cache, collects the
    // files and runs the worker (an earlier search still running is cancelled
    // and waited for first). The messages come in this order: the troubles of
    // opening the cache, one collected item, the worker's messages, one done
    // item (after no file at all it says so). Throws (and stays idle) when no
    // thread starts.
    void start(const CheckedSearch& checked, SearchOptions options);

    // Sets the cancel flag while a search runs; returns whether it did.
    bool cancel();
    // Whether the running search was asked to stop.
    bool cancel_requested() const { return searching_ && cancel_->load(); }

    // Whether a search runs: from start until its done item is taken.
    bool is_searching() const { return searching_; }
    // Whether its files are still being collected: until its collected item is taken.
    bool is_collecting() const { return collecting_; }

    // The next message, without waiting, folded into `progress`; the done item
    // ends the search (`is_searching` turns false) and its thread, which is
    // joined. The cache's troubles during the search come as they arise, each
    // before the next progress or done item. Messages are taken from the queue
    // in batches; `has_pending` says whether any is waiting, taken or not.
    std::optional<SearchMessage> take();
    bool has_pending() const;
    // A row message taken and done with, handed back so that the worker fills
    // it again: a front end that keeps no rows (the command line) saves an
    // allocation per string of every row.
    void give_back(SearchMessage&& message);

    // Waits until a message is waiting or `timeout` has passed; returns whether
    // one is. For a front end with nothing else to do meanwhile.
    bool wait_for_message(std::chrono::milliseconds timeout) const;

    const SearchProgress& progress() const { return progress_; }
    // The files of the last search that could not be read, or not whole, in
    // file order, as far as their failure items have been taken; quiet ones
    // included. Cleared when the next search starts.
    const std::vector<FileFailure>& failures() const { return failures_; }

    // The text cache of the last search, once its files are collected (none
    // when it used none): its hits, misses and store. Kept until the next
    // search starts or `let_go_of_cache` (which lets a clear remove its file).
    const std::shared_ptr<TextCache>& text_cache() const { return cache_; }
    void let_go_of_cache() {
        if (!searching_) cache_.reset();
    }

    // For tests and benchmarks, for every later search: a per-file search of
    // their own instead of the readers; or, instead of the whole search,
    // messages of their own that `script` puts on the queue on the session's
    // thread. Either way the search runs until a done item is taken.
    void use_file_search(FileSearchFn search_file) { search_file_ = std::move(search_file); }
    using Script = std::function<void(ResultQueue& queue)>;
    void use_script(Script script) { script_ = std::move(script); }
    // The queue, for tests: to put a scripted search's messages on it from
    // the test's thread, or to look at what a search left behind after its
    // session went.
    const std::shared_ptr<ResultQueue>& queue() const { return queue_; }

private:
    // Sets the flag and joins the worker, if one was started.
    void stop_worker() noexcept;
    // The cache's troubles since the last look, queued to be taken first.
    bool take_troubles();

    bool searching_ = false;
    bool collecting_ = false;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::shared_ptr<ResultQueue> queue_;
    SearchProgress progress_;
    std::vector<FileFailure> failures_;
    // Written by the session's thread before it posts the collected item;
    // read here only after that item is taken.
    std::shared_ptr<TextCache> cache_;
    FileSearchFn search_file_;
    Script script_;
    std::deque<SearchMessage> taken_;   // taken from the queue, not yet handed out
    std::vector<SearchMessage> spent_;  // handed back, not yet given to the queue
    std::jthread worker_;
};

}  // namespace lumerith
