// What a search tells its front ends, through the queue: result rows, the
// files that could not be read, progress after each file, and one done item
// at the end. Data only: the front ends put it into words.
#pragma once

#include <string>

#include "formats/failure.h"
#include "search/result_queue.h"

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

// After each file, in file order.
struct FileProgress {
    long long files_done = 0;     // this file included
    long long total_files = 0;
    long long files_matched = 0;  // of the files done, those that gave rows
    std::string path;             // the file just searched

    bool operator==(const FileProgress&) const = default;
};

struct SearchDone {
    long long total_files = 0;
    long long matched_files = 0;
    bool cancelled = false;
    // Files that could not be read, or not whole (each had its failure item).
    long long failed_files = 0;

    bool operator==(const SearchDone&) const = default;
};

struct SearchMessage {
    enum class Tag { row, failure, progress, done };
    Tag tag = Tag::progress;
    ResultRow row;           // with Tag::row
    FileFailure failure;     // with Tag::failure
    FileProgress progress;   // with Tag::progress
    SearchDone done;         // with Tag::done

    static SearchMessage make_row(ResultRow r) { return {Tag::row, std::move(r), {}, {}, {}}; }
    static SearchMessage make_failure(FileFailure f) { return {Tag::failure, {}, std::move(f), {}, {}}; }
    static SearchMessage make_progress(FileProgress p) { return {Tag::progress, {}, {}, std::move(p), {}}; }
    static SearchMessage make_done(SearchDone d) { return {Tag::done, {}, {}, {}, d}; }
};

using ResultQueue = ConcurrentQueue<SearchMessage>;

}  // namespace lumerith
