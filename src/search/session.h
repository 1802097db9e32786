// One search as both front ends drive it, the window and the command line:
// check the request in the window's order, collect the files, run the worker
// on a background thread, cancel it, and fold its messages into progress.
// Everything here belongs to the thread that drives the session; the worker
// shares only the queue and the cancel flag. The session owns the worker's
// thread: it is joined when the done item is taken, and stopped and joined
// when the session goes, so no search outlives its session.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "search/worker.h"

namespace lumerith {

struct SearchRequest {
    std::string keyword_text;                 // as typed
    SearchMode mode = SearchMode::all_keywords;
    std::vector<std::string> folder_fields;   // as typed, empty ones included
};

// The refusals, in the order they are checked.
enum class SearchRefusal { none, no_keyword, no_folder, already_running };

// The message of a refusal (empty for none).
const char* refusal_text(SearchRefusal refusal);

struct CheckedSearch {
    SearchRefusal refusal = SearchRefusal::none;
    std::string keyword_text;                  // trimmed at both ends
    std::vector<std::string> keywords;         // split at white space; repeats kept
    SearchMode mode = SearchMode::all_keywords;
    std::vector<std::string> trimmed_fields;   // every field trimmed, empty ones in place
    std::vector<std::string> folders;          // the non-empty trimmed fields, in order
};

// What the messages taken so far say (the worker counts; this keeps the latest).
struct SearchProgress {
    long long total_files = 0;
    long long files_done = 0;
    long long files_matched = 0;   // files that gave rows
    long long rows = 0;
    std::optional<SearchDone> done;
};

// "検索完了: {total} ファイル中 {matched} ファイルにヒット", or the cancelled form.
std::string done_status_text(const SearchDone& done);
// The closing box's title and text for a search that gave `rows` rows.
std::string done_box_title(const SearchDone& done);
std::string done_box_text(const SearchDone& done, long long rows);

class SearchSession {
public:
    SearchSession();
    // A search still running is cancelled and waited for: the readers look at
    // the flag between pages, sheets, slides and blocks of lines.
    ~SearchSession();
    SearchSession(const SearchSession&) = delete;
    SearchSession& operator=(const SearchSession&) = delete;

    // Keyword, then folders, then whether a search already runs.
    CheckedSearch check(const SearchRequest& request) const;

    // Marks the search as running with the flag cleared, drops what an earlier
    // search left in the queue, and starts the worker on the session's thread
    // (an earlier search still running is cancelled and waited for first).
    // Throws (and stays idle) when no thread starts.
    void start(const CheckedSearch& checked, std::vector<std::string> files);

    // Sets the cancel flag while a search runs; returns whether it did.
    bool cancel();

    // The next message, without waiting, folded into `progress`; the done item
    // ends the search (`is_searching` turns false) and its thread, which is
    // joined. Messages are taken from the queue in batches; `has_pending` says
    // whether any is waiting, taken or not.
    std::optional<SearchMessage> take();
    bool has_pending() const;
    // A row message taken and done with, handed back so that the worker fills
    // it again: a front end that keeps no rows (the command line) saves an
    // allocation per string of every row.
    void give_back(SearchMessage&& message);

    // The files of the last search that could not be read, or not whole, in
    // file order, as far as their failure items have been taken; quiet ones
    // included. Cleared when the next search starts.
    const std::vector<FileFailure>& failures() const { return failures_; }

    // Waits until a message is waiting or `timeout` has passed; returns whether
    // one is. For a front end with nothing else to do meanwhile.
    bool wait_for_message(std::chrono::milliseconds timeout) const;

    // The state of the running search; tests may set it directly.
    bool is_searching = false;
    // The files of an accepted request are being collected: a second request
    // is refused as running.
    bool collecting = false;
    std::shared_ptr<std::atomic<bool>> cancel_search_flag;
    std::shared_ptr<ResultQueue> result_queue;
    WorkerOptions worker_options;
    SearchProgress progress;

private:
    // Sets the flag and joins the worker, if one was started.
    void stop_worker() noexcept;

    std::vector<FileFailure> failures_;
    std::deque<SearchMessage> taken_;  // taken from the queue, not yet handed out
    std::vector<SearchMessage> spent_;  // handed back, not yet given to the queue
    std::jthread worker_;
};

}  // namespace lumerith
