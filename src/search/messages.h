// What a search tells its front ends, through the queue: result rows,
// progress, and one done item at the end.
#pragma once

#include <string>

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

}  // namespace lumerith
