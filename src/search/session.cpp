/*
 * Runs a search on a thread of its own and hands its messages to the driving thread one at a time.
 * A request goes through check, then start, whose thread opens the cache, settles character
 * recognition, collects the files and runs the worker, posting everything to a shared queue. The
 * driving thread calls take until the done item comes out, and take alone folds messages into the
 * progress, the failures and the two state flags. Cancelling only sets a shared flag, so messages
 * must still be taken afterwards.
 */
#include "search/session.h"

#include <thread>

#include "cache/open_cache.h"
#include "formats/unreadable.h"
#include "ocr/ocr.h"
#include "platform/ocr_data.h"
#include "search/collect.h"
#include "text/text.h"

namespace lumerith {

std::shared_ptr<TextCache> open_cache_for(const SearchOptions& options) {
    if (!options.use_cache) return nullptr;
    if (options.text_cache) return options.text_cache;
    return open_search_cache(options.index_url);
}

SearchSession::SearchSession()
    : cancel_(std::make_shared<std::atomic<bool>>(false)), queue_(std::make_shared<ResultQueue>()) {}

// The body captures this and writes cache_, so the thread has to end while the members still
// exist. It watches cancel_ and not the jthread's stop token, hence the explicit stop.
SearchSession::~SearchSession() { stop_worker(); }

// Does nothing once take has joined the thread at the done item. A script is not given the flag,
// so here the join lasts until the script returns.
void SearchSession::stop_worker() noexcept {
    if (!worker_.joinable()) return;
    cancel_->store(true);
    worker_.join();
}

CheckedSearch SearchSession::check(const SearchRequest& request) const {
    CheckedSearch c;
    c.mode = request.mode;
    c.keyword_text = trim(request.keyword_text);
    if (c.keyword_text.empty()) {
        c.refusal = SearchRefusal::no_keyword;
        return c;
    }
    c.keywords = split_ws(c.keyword_text);
    for (const std::string& field : request.folder_fields) {
        c.trimmed_fields.push_back(trim(field));
        // Blank fields stay in trimmed_fields but not in folders: " a ", "" and "b" give three
        // fields and two folders.
        if (!c.trimmed_fields.back().empty()) c.folders.push_back(c.trimmed_fields.back());
    }
    if (c.folders.empty()) {
        c.refusal = SearchRefusal::no_folder;
    } else if (searching_) {
        c.refusal = SearchRefusal::already_running;
    }
    return c;
}

void SearchSession::start(const CheckedSearch& checked, SearchOptions options) {
    // Must come before the resets: the old thread may still post messages or write cache_, and
    // clearing the flag before the join would undo its cancellation.
    stop_worker();
    searching_ = true;
    collecting_ = true;
    cancel_->store(false);
    progress_ = {};
    failures_.clear();
    cache_.reset();
    queue_->take_all();
    taken_.clear();
    // The body of the session's thread. Everything it meets goes into the
    // queue; anything the worker does not catch per file (memory) still ends
    // the search rather than leave it running for ever.
    auto body = [this, keywords = checked.keywords, mode = checked.mode, folders = checked.folders,
                 options = std::move(options), search_file = search_file_, script = script_, queue = queue_,
                 cancel = std::shared_ptr<const std::atomic<bool>>(cancel_)]() mutable {
        // A script replaces the whole search, so it has to supply the collected and done items
        // that turn the state flags off.
        if (script) {
            script(*queue);
            return;
        }
        // Tells the handler below whether the collected item is already on the queue.
        bool collected = false;
        try {
            // Opened on this thread: a team's server that does not answer
            // holds up no window.
            std::shared_ptr<TextCache> cache = open_cache_for(options);
            if (cache)
                for (StoreTrouble& t : cache->take_troubles()) queue->put(SearchMessage::make_trouble(std::move(t)));
            std::string ocr_data;
            // From here an empty ocr_data means no recognition, for the collecting as well as for
            // the worker. Either trouble empties it and the search goes on; a missing engine is
            // reported without looking for the data.
            if (options.ocr) {
                ocr_data = ocr_data_folder();
                if (std::optional<std::string> why = ocr::engine_unavailable()) {
                    queue->put(SearchMessage::make_trouble({StoreTroubleKind::ocr_engine_failed, "", "", *why}));
                    ocr_data.clear();
                } else if (std::optional<std::string> missing = ocr::missing_data(ocr_data)) {
                    queue->put(SearchMessage::make_trouble({StoreTroubleKind::ocr_data_missing, *missing, "", ""}));
                    ocr_data.clear();
                }
            }
            FilesCollected found;
            std::vector<std::string> files =
                options.files ? std::move(*options.files)
                              : collect_files(folders, &found.unlistable, cancel.get(), !ocr_data.empty());
            found.files = static_cast<long long>(files.size());
            cache_ = cache;
            queue->put(SearchMessage::make_collected(std::move(found)));
            collected = true;
            if (files.empty()) {
                queue->put(SearchMessage::make_done({0, 0, cancel->load(), 0, true}));
                return;
            }
            // Entries of files gone from the walked folders go first; not
            // after a walk cut short by the search's end, which missed files.
            if (cache && !cancel->load()) cache->walked(folders, files);
            WorkerOptions worker;
            worker.search_file = std::move(search_file);
            worker.jobs = options.jobs;
            worker.text_cache = cache;
            worker.row_chunks = options.row_chunks;
            worker.match = options.match;
            worker.ocr_data = ocr_data;
            run_search_worker(std::move(keywords), mode, std::move(files), *queue, *cancel, worker);
        } catch (...) {
            // The collected item is still owed here, so it is posted empty before done; the
            // promised message order then holds for failures too.
            if (!collected) {
                queue->put(SearchMessage::make_failure(failure_of_current("", "collecting the files")));
                queue->put(SearchMessage::make_collected({}));
                queue->put(SearchMessage::make_done({0, 0, cancel->load(), 0, true}));
                return;
            }
            queue->put(SearchMessage::make_failure(failure_of_current("", "search worker")));
            queue->put(SearchMessage::make_done({0, 0, cancel->load()}));
        }
    };
    try {
        worker_ = std::jthread(std::move(body));
    } catch (...) {
        // No thread will post a done item, so the flags are taken back here; otherwise the session
        // would count as searching for ever.
        searching_ = false;
        collecting_ = false;
        throw;
    }
}

bool SearchSession::cancel() {
    if (!searching_) return false;
    cancel_->store(true);
    return true;
}

bool SearchSession::has_pending() const { return !taken_.empty() || !queue_->empty(); }

bool SearchSession::wait_for_message(std::chrono::milliseconds timeout) const {
    // Messages already moved to taken_ are invisible to the queue, so they are checked first;
    // waiting on the queue alone could sleep while one is ready.
    return !taken_.empty() || queue_->wait_for_item(timeout);
}

void SearchSession::give_back(SearchMessage&& message) {
    // In batches, each under one lock; as many as can be in flight at once.
    constexpr std::size_t BATCH = 256;
    constexpr std::size_t KEPT = 4096;
    // A chunk holds hundreds of rows' bytes: a few suffice, and they go back soon.
    constexpr std::size_t CHUNK_BATCH = 8;
    constexpr std::size_t CHUNKS_KEPT = 128;
    const bool chunk = message.tag == SearchMessage::Tag::rows;
    spent_.push_back(std::move(message));
    // The latest message picks the threshold: 8 waiting for a chunk, 256 for anything else.
    if (spent_.size() >= (chunk ? CHUNK_BATCH : BATCH)) queue_->give_back(spent_, chunk ? CHUNKS_KEPT : KEPT);
}

bool SearchSession::take_troubles() {
    // While collecting_ is true the session's thread may be writing cache_, so the flag is tested
    // before the pointer is touched.
    if (collecting_ || !cache_) return false;
    std::vector<StoreTrouble> troubles = cache_->take_troubles();
    // Walked backwards because each push goes to the front: troubles A, B ahead of a done item
    // come out as A, B, done.
    for (auto t = troubles.rbegin(); t != troubles.rend(); ++t) taken_.push_front(SearchMessage::make_trouble(*t));
    return !troubles.empty();
}

std::optional<SearchMessage> SearchSession::take() {
    // Refilled only when empty, so an earlier batch is handed out whole before newer messages.
    if (taken_.empty()) taken_ = queue_->take_all();
    // What the cache met while the last files were read is said before the
    // search moves on, and before it ends.
    const bool looks_on = taken_.empty() || taken_.front().tag == SearchMessage::Tag::progress ||
                          taken_.front().tag == SearchMessage::Tag::done;
    if (searching_ && looks_on) take_troubles();
    if (taken_.empty()) return std::nullopt;
    std::optional<SearchMessage> item(std::move(taken_.front()));
    taken_.pop_front();
    switch (item->tag) {
        // Rows carry their own number, so the count is the latest number and not a sum: a chunk
        // ending at row 57 sets it to 57.
        case SearchMessage::Tag::row: progress_.rows = item->row.no; break;
        case SearchMessage::Tag::rows: progress_.rows = item->rows.last_no(); break;
        case SearchMessage::Tag::failure: failures_.push_back(item->failure); break;
        case SearchMessage::Tag::progress:
            progress_.files_done = item->progress.files_done;
            progress_.files_matched = item->progress.files_matched;
            progress_.ocr_page.reset();
            break;
        case SearchMessage::Tag::ocr_page: progress_.ocr_page = item->ocr_page; break;
        case SearchMessage::Tag::collected:
            collecting_ = false;
            progress_.total_files = item->collected.files;
            break;
        case SearchMessage::Tag::trouble: break;
        case SearchMessage::Tag::done:
            searching_ = false;
            collecting_ = false;
            progress_.ocr_page.reset();
            progress_.done = item->done;
            // The done item is the thread's last act: it ends now.
            if (worker_.joinable()) worker_.join();
            break;
    }
    return item;
}

}  // namespace lumerith
