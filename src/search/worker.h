// File collection and the search worker: folders -> candidate files -> numbered
// result rows, posted to a queue that the window (or the command line) reads.
#pragma once

#include <atomic>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "search/match.h"
#include "search/result_queue.h"
#include "search/text_units.h"

namespace lumerith {

struct ResultRow {
    long long no = 0;
    std::string filename;
    std::string location;   // "-" when the file has a total but no records
    long long count_unit = 0;
    long long count_file = 0;
    std::string preview;
    std::string path;

    bool operator==(const ResultRow&) const = default;
};

struct SearchDone {
    long long total_files = 0;
    long long matched_files = 0;
    bool cancelled = false;
    // Files that could not be read, or not whole (their failures are reported
    // on the error stream as they happen).
    long long failed_files = 0;

    bool operator==(const SearchDone&) const = default;
};

struct SearchMessage {
    enum class Tag { row, status, done };
    Tag tag = Tag::status;
    ResultRow row;        // with Tag::row
    std::string status;   // with Tag::status
    SearchDone done;      // with Tag::done

    static SearchMessage make_row(ResultRow r) { return {Tag::row, std::move(r), {}, {}}; }
    static SearchMessage make_status(std::string s) { return {Tag::status, {}, std::move(s), {}}; }
    static SearchMessage make_done(SearchDone d) { return {Tag::done, {}, {}, d}; }
};

using ResultQueue = ConcurrentQueue<SearchMessage>;

// Walks each folder depth first (a folder's files before its sub-folders, in the
// order the file system lists them) and returns the paths of the files whose
// extension is a target. Unlistable folders contribute nothing, silently (their
// paths go to `unlistable` when given); linked folders are not walked;
// duplicates are kept.
std::vector<std::string> collect_files(const std::vector<std::string>& folders,
                                       std::vector<std::string>* unlistable = nullptr);

// How several keywords combine. Shown and typed as "AND" and "OR".
enum class SearchMode { all_keywords, any_keyword };

// Searches one file for the distinct keywords, one result per keyword.
using FileSearchFn = std::function<FileResults(const std::string& path, std::span<const std::string> keywords)>;

struct WorkerOptions {
    FileSearchFn search_file;  // empty: the real readers
    // Also report files that a reader's rules leave silent (an unreadable
    // text file): the command line wants every unread file named.
    bool report_quiet_failures = false;
    // Threads that read files at once. 0: as many as the machine runs at once
    // for the real readers, one for a `search_file` of the caller's (it need
    // not be safe to call from several threads). The messages are the same
    // whatever the number.
    unsigned jobs = 0;
};

// The number of threads that 0 stands for: the machine's hardware threads.
unsigned default_jobs() noexcept;

// Combines the results of the keywords of one file: one keyword as is; several
// by the mode, records with equal labels merged.
// `results` holds one result per distinct keyword, in first-occurrence order.
SearchResult combine_results(std::vector<SearchResult> results, bool several_keywords, bool and_mode);

// The search of one job: posts rows, a status after each file and one done item.
// Files are read by several threads; their messages go out in file-list order,
// exactly as one thread gives them. `cancel` is read before each file, by the
// readers between pages, sheets, slides and blocks of lines, and once at the
// end: a file that a reader abandoned on cancel posts nothing, like every file
// after it, and the done item says cancelled.
void run_search_worker(std::vector<std::string> keywords, SearchMode mode, std::vector<std::string> file_list,
                       ResultQueue& queue, const std::atomic<bool>& cancel, const WorkerOptions& options = {});

// The status item after file `number` of `total`: "検索中... {number}/{total} ファイル".
std::string progress_status_text(long long number, long long total);

}  // namespace lumerith
