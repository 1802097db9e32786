// What a search tells its front ends, through the queue: result rows, the
// files that could not be read, progress after each file (and within a long
// scan), and one done item at the end. Data only: the front ends put it into words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cache/unit_store.h"
#include "formats/failure.h"
#include "search/record_store.h"
#include "search/result_queue.h"

namespace lumerith {

struct ResultRow {
    long long no = 0;
    std::string filename;
    std::string location;  // "-" when the file has a total but no records
    long long count_unit = 0;
    long long count_file = 0;
    std::string preview;
    std::string path;

    bool operator==(const ResultRow&) const = default;
};

// A row as a chunk hands it out: valid only during the call it is given to.
struct RowView {
    long long no = 0;
    std::string_view filename;
    std::string_view location;
    long long count_unit = 0;
    long long count_file = 0;
    std::string_view preview;
    std::string_view path;

    ResultRow to_row() const {
        return {no,         std::string(filename), std::string(location), count_unit,
                count_file, std::string(preview),  std::string(path)};
    }
    bool operator==(const ResultRow& r) const {
        return no == r.no && filename == r.filename && location == r.location && count_unit == r.count_unit &&
               count_file == r.count_file && preview == r.preview && path == r.path;
    }
};

// Consecutive rows of one file, numbered from `first_no`: they share the
// file's name, path and total, and their own texts are packed one after the
// other, so that a chunk of hundreds of rows is one message and a few blocks
// of memory.
struct RowChunk {
    long long first_no = 0;
    std::string filename;
    std::string path;
    long long count_file = 0;
    std::size_t rows = 0;
    std::string records;  // packed as a RecordStore packs them

    void clear() noexcept {
        rows = 0;
        records.clear();
    }
    void add(std::string_view location, long long count, std::string_view preview) {
        RecordStore::pack(records, location, count, preview);
        ++rows;
    }
    // A record already packed (RecordStore::drain_packed).
    void add_packed(std::string_view packed) {
        records.append(packed);
        ++rows;
    }
    // fn(const RowView&) for every row, in order.
    template <class Fn>
    void for_each(Fn&& fn) const {
        std::size_t pos = 0;
        for (std::size_t i = 0; i < rows; ++i) {
            const RecordView r = RecordStore::unpack(records, pos);
            fn(RowView{first_no + static_cast<long long>(i), filename, r.location, r.count, count_file, r.preview,
                       path});
        }
    }
    long long last_no() const noexcept { return first_no + static_cast<long long>(rows) - 1; }
};

// After each file, in file order.
struct FileProgress {
    long long files_done = 0;  // this file included
    long long total_files = 0;
    long long files_matched = 0;  // of the files done, those that gave rows
    std::string path;             // the file just searched

    bool operator==(const FileProgress&) const = default;
};

// Before each page of a file that character recognition reads, while the
// file is read: a long scan moves on between its file's progress items.
// Files are read several at once, so these come from whichever is being read,
// each before its own file's progress item; they are no progress item and
// count no file.
struct OcrPageProgress {
    long long file_number = 0;  // the file's place in the list, from 1
    std::string path;
    int page = 0;   // from 1
    int pages = 0;  // the file's page count

    bool operator==(const OcrPageProgress&) const = default;
};

// Once, before the first file: what the walk of the folders found.
struct FilesCollected {
    long long files = 0;                  // the candidate files, in the order they are searched
    std::vector<std::string> unlistable;  // folders that could not be listed, in walk order

    bool operator==(const FilesCollected&) const = default;
};

struct SearchDone {
    long long total_files = 0;
    long long matched_files = 0;
    bool cancelled = false;
    // Files that could not be read, or not whole (each had its failure item).
    long long failed_files = 0;
    // The folders held no candidate file: no file was searched.
    bool no_files = false;

    bool operator==(const SearchDone&) const = default;
};

struct SearchMessage {
    // Tag::rows only for a front end that asked for chunks (WorkerOptions).
    // Tag::collected and Tag::trouble come from the session, not the worker.
    enum class Tag { row, failure, progress, done, rows, collected, trouble, ocr_page };
    Tag tag = Tag::progress;
    ResultRow row;             // with Tag::row
    RowChunk rows;             // with Tag::rows
    FileFailure failure;       // with Tag::failure
    FileProgress progress;     // with Tag::progress
    SearchDone done;           // with Tag::done
    FilesCollected collected;  // with Tag::collected
    StoreTrouble trouble;      // with Tag::trouble: the text cache's or the index's
    OcrPageProgress ocr_page;  // with Tag::ocr_page

    static SearchMessage make_row(ResultRow r) { return {Tag::row, std::move(r), {}, {}, {}, {}}; }
    static SearchMessage make_failure(FileFailure f) { return {Tag::failure, {}, {}, std::move(f), {}, {}}; }
    static SearchMessage make_progress(FileProgress p) { return {Tag::progress, {}, {}, {}, std::move(p), {}}; }
    static SearchMessage make_done(SearchDone d) { return {Tag::done, {}, {}, {}, {}, d}; }
    static SearchMessage make_collected(FilesCollected c) {
        SearchMessage m;
        m.tag = Tag::collected;
        m.collected = std::move(c);
        return m;
    }
    static SearchMessage make_trouble(StoreTrouble t) {
        SearchMessage m;
        m.tag = Tag::trouble;
        m.trouble = std::move(t);
        return m;
    }
    static SearchMessage make_ocr_page(OcrPageProgress p) {
        SearchMessage m;
        m.tag = Tag::ocr_page;
        m.ocr_page = std::move(p);
        return m;
    }
};

using ResultQueue = ConcurrentQueue<SearchMessage>;

}  // namespace lumerith
