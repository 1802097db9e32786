#include "search/worker.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "formats/unreadable.h"
#include "platform/paths.h"
#include "search/search.h"
#include "text/fold.h"

namespace lumerith {

namespace {

// Keywords the same once folded by the search's choices ("ABC" and "abc"
// when case is ignored) are one keyword too: the first as typed is kept.
std::vector<std::string> distinct_in_order(const std::vector<std::string>& keywords, const MatchOptions& match) {
    std::vector<std::string> out;
    std::vector<std::string> folded;
    for (const std::string& k : keywords) {
        std::string key = fold_text(k, match);
        if (std::find(folded.begin(), folded.end(), key) != folded.end()) continue;
        folded.push_back(std::move(key));
        out.push_back(k);
    }
    return out;
}

}  // namespace

unsigned default_jobs() noexcept {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

namespace {

// A file's records held in memory before the rest go to a scratch file, and
// the records of finished files waiting behind the file being posted: past
// that, threads read no further ahead.
constexpr std::size_t FILE_RECORD_BYTES = std::size_t{2} << 20;
constexpr std::size_t PENDING_RECORD_BYTES = std::size_t{8} << 20;
// Rows put into the queue at once, and rows queued before posting waits for
// the front end to take some.
constexpr std::size_t POST_CHUNK = 256;
constexpr std::size_t QUEUED_ROWS = 4096;
// Chunks of rows put into the queue at once.
constexpr std::size_t POST_BATCH_CHUNKS = 4;

// Searches one file for the distinct keywords; the same for every thread.
class FileSearcher {
public:
    FileSearcher(const std::vector<std::string>& distinct, bool several, bool and_mode, const std::atomic<bool>& cancel,
                 const WorkerOptions& options, ResultQueue& queue, bool two_threads)
        : distinct_(distinct),
          rule_{several, and_mode},
          cancel_(cancel),
          options_(options),
          queue_(queue),
          two_threads_(two_threads) {}

    // File `number` (from 1) of the list.
    FileOutcome search(long long number, const std::string& path) const noexcept {
        try {
            if (options_.search_file) return options_.search_file(path, distinct_);
            // Each page read by recognition is said at once, from the reading
            // thread: it is no row and waits for no file before it. Once the
            // search is cancelled nothing more is said.
            std::function<void(int, int)> on_ocr_page;
            if (!options_.ocr_data.empty())
                on_ocr_page = [this, number, &path](int page, int pages) {
                    if (!cancel_.load()) queue_.put(SearchMessage::make_ocr_page({number, path, page, pages}));
                };
            return search_file(path, distinct_,
                               {rule_, options_.match, &cancel_, options_.text_cache.get(), FILE_RECORD_BYTES,
                                options_.ocr_data, std::move(on_ocr_page), two_threads_ ? TWO_THREAD_TEXT_BYTES : 0});
        } catch (...) {
            // Readers do not depend on the keyword, so a failure costs every keyword
            // of this file, exactly as searching each keyword on its own would.
            FileOutcome out;
            out.failure = failure_of_current(path, "search");
            return out;
        }
    }

private:
    const std::vector<std::string>& distinct_;
    const CombineRule rule_;
    const std::atomic<bool>& cancel_;
    const WorkerOptions& options_;
    ResultQueue& queue_;
    const bool two_threads_;
};

// Numbers the rows and posts each file's messages, file after file. A file's
// rows go out in chunks, and posting waits while the front end has many rows
// still to take, so that rows never pile up in memory faster than they are
// written.
class Poster {
public:
    Poster(ResultQueue& queue, long long total_files, const std::atomic<bool>& cancel, bool chunks)
        : queue_(queue), total_files_(total_files), cancel_(cancel), chunks_(chunks) {}

    // Returns false when the search was cancelled while the front end had no
    // room for more of this file's rows: the rest of them and every later file
    // are then not posted.
    bool post(long long number, const std::string& path, FileOutcome& found) {
        batch_.clear();
        if (spare_.empty()) queue_.take_back(spare_);
        if (found.failure) {
            ++failed_files_;
            batch_.push_back(SearchMessage::make_failure(std::move(*found.failure)));
        }
        const auto cut_short = [&] {
            batch_.clear();
            found.records.clear();
            return false;
        };
        const long long total = found.total;
        if (total > 0) {
            ++matched_files_;
            const std::string filename(base_name(path));
            if (chunks_) {
                RowChunk* chunk = nullptr;
                // Whether the front end took the chunks so far.
                const auto add = [&](auto&& put) {
                    if (!chunk) chunk = &chunk_message(filename, total, path);
                    put(*chunk);
                    if (chunk->rows < POST_CHUNK) return true;
                    next_no_ += static_cast<long long>(chunk->rows);
                    chunk = nullptr;
                    // Rows are counted in chunks against the front end's room.
                    return batch_.size() < POST_BATCH_CHUNKS || send();
                };
                if (found.records.empty() && !add([&](RowChunk& c) { c.add("-", total, {}); })) return cut_short();
                // The records go over in the form the store keeps them.
                if (!found.records.drain_packed([&](const RecordView&, std::string_view packed) {
                        return add([&](RowChunk& c) { c.add_packed(packed); });
                    }))
                    return cut_short();
                if (chunk) next_no_ += static_cast<long long>(chunk->rows);
            } else {
                if (found.records.empty()) row_message(filename, "-", total, total, {}, path);
                if (!found.records.drain([&](const RecordView& rec) {
                        row_message(filename, rec.location, rec.count, total, rec.preview, path);
                        return batch_.size() < POST_CHUNK || send();
                    }))
                    return cut_short();
            }
        }
        batch_.push_back(SearchMessage::make_progress({number, total_files_, matched_files_, path}));
        if (!send()) return cut_short();
        return true;
    }

    void done(bool cancelled) {
        queue_.put(SearchMessage::make_done({total_files_, matched_files_, cancelled, failed_files_}));
    }

private:
    // The next message of the batch: one the front end handed back when there
    // is one, so that its strings' memory is used again.
    SearchMessage& next_message() {
        if (spare_.empty()) {
            batch_.emplace_back();
        } else {
            batch_.push_back(std::move(spare_.back()));
            spare_.pop_back();
        }
        return batch_.back();
    }

    // A row into the batch.
    void row_message(std::string_view filename, std::string_view location, long long count_unit, long long count_file,
                     std::string_view preview, std::string_view path) {
        SearchMessage& m = next_message();
        m.tag = SearchMessage::Tag::row;
        ResultRow& row = m.row;
        row.no = next_no_++;
        row.filename.assign(filename);
        row.location.assign(location);
        row.count_unit = count_unit;
        row.count_file = count_file;
        row.preview.assign(preview);
        row.path.assign(path);
    }

    // A chunk message for the rows that follow, numbered from the next row.
    RowChunk& chunk_message(std::string_view filename, long long count_file, std::string_view path) {
        SearchMessage& m = next_message();
        m.tag = SearchMessage::Tag::rows;
        RowChunk& c = m.rows;
        c.clear();
        c.first_no = next_no_;
        c.filename.assign(filename);
        c.path.assign(path);
        c.count_file = count_file;
        return c;
    }

    // Waits for room unless the search is cancelled (the front end may have
    // stopped taking), then puts the batch under one lock.
    bool send() {
        // With chunks, a queued message stands for up to POST_CHUNK rows; a
        // file's progress item takes a place too, so small files still queue freely.
        const std::size_t room = chunks_ ? QUEUED_ROWS / 64 : QUEUED_ROWS;
        while (!queue_.wait_for_room(room, std::chrono::milliseconds(50))) {
            if (cancel_.load()) return false;
        }
        queue_.put_all(batch_.begin(), batch_.end());
        batch_.clear();
        // What the front end handed back meanwhile, once a chunk rather than once a row.
        if (spare_.empty()) queue_.take_back(spare_);
        return true;
    }

    ResultQueue& queue_;
    const long long total_files_;
    const std::atomic<bool>& cancel_;
    const bool chunks_;
    long long matched_files_ = 0;
    long long failed_files_ = 0;
    long long next_no_ = 1;
    std::vector<SearchMessage> batch_;
    std::vector<SearchMessage> spare_;  // handed back by the front end
};

void run_in_order(const std::vector<std::string>& file_list, const FileSearcher& searcher, Poster& poster,
                  const std::atomic<bool>& cancel) {
    long long number = 0;
    for (const std::string& path : file_list) {
        if (cancel.load()) break;
        FileOutcome found = searcher.search(++number, path);
        if (found.abandoned) break;
        if (!poster.post(number, path, found)) break;
    }
}

// Several threads take the files in list order. A thread that finishes the
// next file to post posts it, and every finished file after it, so messages
// leave in list order without a thread of their own. A thread takes a file
// ahead of the next one to post only while the finished files waiting for
// it hold few bytes of records, so what waits stays small whatever the
// folder's size or its files' rows.
class ParallelSearch {
public:
    ParallelSearch(const std::vector<std::string>& files, const FileSearcher& searcher, const std::atomic<bool>& cancel,
                   unsigned jobs, Poster& poster)
        : files_(files),
          searcher_(searcher),
          cancel_(cancel),
          poster_(poster),
          window_(std::size_t{jobs} * FILES_AHEAD_PER_THREAD),
          slots_(window_) {}

    // This thread and jobs - 1 more; fewer when no more threads can be had.
    // Every thread is joined before this returns, on a failure too: the first
    // failure stops the others and is thrown once they are gone.
    void run(unsigned jobs) {
        {
            std::vector<std::jthread> threads;
            for (unsigned t = 1; t < jobs; ++t) {
                try {
                    threads.emplace_back([this] { take_files_or_stop(); });
                } catch (const std::system_error&) {
                    break;
                }
            }
            take_files_or_stop();
        }
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    // Many small files may wait behind a slow one: the bytes above bound them.
    static constexpr std::size_t FILES_AHEAD_PER_THREAD = 64;

    struct Slot {
        FileOutcome outcome;
        bool ready = false;
        std::size_t held_bytes = 0;  // of records in memory
    };

    // A thread that fails (posting runs out of memory) must not leave the
    // others waiting for a file it will never post.
    void take_files_or_stop() noexcept {
        try {
            take_files();
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
            stop_ = true;
            may_take_.notify_all();
        }
    }

    void take_files() {
        for (;;) {
            std::size_t i;
            {
                std::unique_lock lock(mutex_);
                may_take_.wait(lock, [&] {
                    return stop_ || next_ >= files_.size() ||
                           (next_ < posted_ + window_ && (next_ == posted_ || pending_bytes_ < PENDING_RECORD_BYTES));
                });
                if (stop_ || next_ >= files_.size()) return;
                if (cancel_.load()) {
                    stop_ = true;
                    may_take_.notify_all();
                    return;
                }
                i = next_++;
            }
            FileOutcome outcome = searcher_.search(static_cast<long long>(i) + 1, files_[i]);
            const std::size_t held = outcome.records.held_bytes();
            std::unique_lock lock(mutex_);
            pending_bytes_ += held;
            slots_[i % window_] = {std::move(outcome), true, held};
            if (posting_) continue;  // the thread that posts will come to it
            posting_ = true;
            while (!stop_ && posted_ < files_.size() && slots_[posted_ % window_].ready) {
                Slot& slot = slots_[posted_ % window_];
                FileOutcome done = std::move(slot.outcome);
                pending_bytes_ -= slot.held_bytes;
                slot = {};
                const std::size_t index = posted_++;
                // A file abandoned on cancel ends the search as if it had not been started.
                if (done.abandoned) {
                    stop_ = true;
                    break;
                }
                lock.unlock();
                const bool posted = poster_.post(static_cast<long long>(index) + 1, files_[index], done);
                lock.lock();
                if (!posted) {
                    stop_ = true;
                    break;
                }
            }
            posting_ = false;
            may_take_.notify_all();
        }
    }

    const std::vector<std::string>& files_;
    const FileSearcher& searcher_;
    const std::atomic<bool>& cancel_;
    Poster& poster_;
    const std::size_t window_;
    std::mutex mutex_;
    std::condition_variable may_take_;
    std::vector<Slot> slots_;
    std::size_t next_ = 0;           // the next file to take
    std::size_t posted_ = 0;         // files posted (or dropped) so far
    std::size_t pending_bytes_ = 0;  // records held by finished files not yet posted
    bool posting_ = false;           // a thread is posting
    bool stop_ = false;
    std::exception_ptr failure_;  // the first thread's failure
};

}  // namespace

void run_search_worker(std::vector<std::string> keywords, SearchMode mode, std::vector<std::string> file_list,
                       ResultQueue& queue, const std::atomic<bool>& cancel, const WorkerOptions& options) {
    const bool several = keywords.size() != 1;
    const bool and_mode = mode == SearchMode::all_keywords;
    // A keyword named twice is searched once; its results count once.
    const std::vector<std::string> distinct = distinct_in_order(keywords, options.match);
    unsigned jobs = options.jobs != 0 ? options.jobs : (options.search_file ? 1 : default_jobs());
    // Threads the files leave idle may read one large file by halves.
    const FileSearcher searcher(distinct, several, and_mode, cancel, options, queue, jobs > file_list.size());
    Poster poster(queue, static_cast<long long>(file_list.size()), cancel, options.row_chunks);

    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, file_list.size()));
    if (jobs > 1) {
        ParallelSearch(file_list, searcher, cancel, jobs, poster).run(jobs);
    } else {
        run_in_order(file_list, searcher, poster, cancel);
    }
    // What the cache batched is written before the done item, so a front end
    // that reports on the cache after it sees this search's entries.
    if (options.text_cache) options.text_cache->flush();
    poster.done(cancel.load());
}

}  // namespace lumerith
