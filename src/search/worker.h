// The search worker: candidate files -> numbered result rows, posted to a
// queue that the window (or the command line) reads.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cache/text_cache.h"
#include "search/collect.h"
#include "search/match.h"
#include "search/matcher.h"
#include "search/messages.h"

namespace lumerith {

// How several keywords combine. Shown and typed as "AND" and "OR".
enum class SearchMode { all_keywords, any_keyword };

// Searches one file for the distinct keywords: the file's records combined by
// the search's mode as they will be posted, and its failure, if any. What it
// throws counts as the file's failure.
using FileSearchFn = std::function<FileOutcome(const std::string& path, std::span<const std::string> keywords)>;

struct WorkerOptions {
    FileSearchFn search_file;  // empty: the real readers
    // Threads that read files at once. 0: as many as the machine runs at once
    // for the real readers, one for a `search_file` of the caller's (it need
    // not be safe to call from several threads). The messages are the same
    // whatever the number.
    unsigned jobs = 0;
    // The text cache the real readers go through; none: every file is read.
    std::shared_ptr<TextCache> text_cache;
    // Rows go out as Tag::rows chunks of up to a few hundred rows of one file
    // instead of one Tag::row message each; the rows are the same.
    bool row_chunks = false;
    // What the real readers' matching overlooks.
    MatchOptions match;
    // FileSearchOptions::ocr_data for every file.
    std::string ocr_data;
};

// The number of threads that 0 stands for: the machine's hardware threads.
unsigned default_jobs() noexcept;

// The search of one job: posts each file's failure (if any), its rows and its
// progress item, and one done item at the end; with `ocr_data`, also an item
// before each page that recognition reads, while its file is read. Nothing is written anywhere
// else: quiet failures too go into the queue, marked as such.
// Files are read by several threads; their messages go out in file-list order,
// exactly as one thread gives them. `cancel` is read before each file, by the
// matcher at every unit a reader hands over (a reader hands one at least
// between pages, sheets, slides and blocks of lines), and once at the end: a
// file whose reading the matcher stopped on cancel posts nothing, like every
// file after it, and the done item says cancelled.
void run_search_worker(std::vector<std::string> keywords, SearchMode mode, std::vector<std::string> file_list,
                       ResultQueue& queue, const std::atomic<bool>& cancel, const WorkerOptions& options = {});

}  // namespace lumerith
