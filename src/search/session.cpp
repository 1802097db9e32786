#include "search/session.h"

#include <thread>

#include "formats/unreadable.h"
#include "search/search_texts.h"
#include "text/text.h"

namespace lumerith {

namespace {

// The body of the search thread.
void _search_worker(std::vector<std::string> keywords, SearchMode mode, std::vector<std::string> file_list,
                    const std::shared_ptr<ResultQueue>& queue, const std::shared_ptr<const std::atomic<bool>>& cancel,
                    const WorkerOptions& options) {
    try {
        run_search_worker(std::move(keywords), mode, std::move(file_list), *queue, *cancel, options);
    } catch (...) {
        // The worker catches per file; anything else (memory) must still end
        // the search rather than leave it running for ever.
        queue->put(SearchMessage::make_failure(failure_of_current("", "search worker")));
        queue->put(SearchMessage::make_done({0, 0, cancel->load()}));
    }
}

}  // namespace

const char* refusal_text(SearchRefusal refusal) {
    switch (refusal) {
        case SearchRefusal::no_keyword: return search_texts::MSG_NO_KEYWORD;
        case SearchRefusal::no_folder: return search_texts::MSG_NO_FOLDER;
        case SearchRefusal::already_running: return search_texts::MSG_ALREADY_RUNNING;
        case SearchRefusal::none: break;
    }
    return "";
}

std::string done_status_text(const SearchDone& done) {
    const std::string counts = std::to_string(done.total_files) + search_texts::STATUS_FILES_OF +
                               std::to_string(done.matched_files) + search_texts::STATUS_FILES_HIT;
    if (done.cancelled) return search_texts::STATUS_CANCELLED_1 + counts + search_texts::STATUS_CANCELLED_TAIL;
    return search_texts::STATUS_DONE_1 + counts;
}

std::string done_box_title(const SearchDone& done) {
    return done.cancelled ? search_texts::TITLE_SEARCH_CANCELLED : search_texts::TITLE_SEARCH_DONE;
}

std::string done_box_text(const SearchDone& done, long long rows) {
    return (done.cancelled ? search_texts::MSG_CANCELLED_PREFIX : search_texts::MSG_DONE_PREFIX) +
           std::to_string(rows) + search_texts::MSG_ROWS_SUFFIX;
}

SearchSession::SearchSession()
    : cancel_search_flag(std::make_shared<std::atomic<bool>>(false)), result_queue(std::make_shared<ResultQueue>()) {}

SearchSession::~SearchSession() { stop_worker(); }

void SearchSession::stop_worker() noexcept {
    if (!worker_.joinable()) return;
    cancel_search_flag->store(true);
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
        if (!c.trimmed_fields.back().empty()) c.folders.push_back(c.trimmed_fields.back());
    }
    if (c.folders.empty()) {
        c.refusal = SearchRefusal::no_folder;
    } else if (is_searching || collecting) {
        c.refusal = SearchRefusal::already_running;
    }
    return c;
}

void SearchSession::start(const CheckedSearch& checked, std::vector<std::string> files) {
    stop_worker();
    is_searching = true;
    cancel_search_flag->store(false);
    progress = {};
    failures_.clear();
    progress.total_files = static_cast<long long>(files.size());
    result_queue->take_all();
    taken_.clear();
    try {
        worker_ = std::jthread([keywords = checked.keywords, mode = checked.mode, files = std::move(files),
                                queue = result_queue, flag = std::shared_ptr<const std::atomic<bool>>(cancel_search_flag),
                                options = worker_options, folders = checked.folders]() mutable {
            // Entries of files gone from the walked folders go first, off the caller's thread.
            if (options.text_cache) options.text_cache->walked(folders, files);
            _search_worker(std::move(keywords), mode, std::move(files), queue, flag, options);
        });
    } catch (...) {
        is_searching = false;
        throw;
    }
}

bool SearchSession::cancel() {
    if (!is_searching) return false;
    cancel_search_flag->store(true);
    return true;
}

bool SearchSession::has_pending() const { return !taken_.empty() || !result_queue->empty(); }

bool SearchSession::wait_for_message(std::chrono::milliseconds timeout) const {
    return !taken_.empty() || result_queue->wait_for_item(timeout);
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
    if (spent_.size() >= (chunk ? CHUNK_BATCH : BATCH)) result_queue->give_back(spent_, chunk ? CHUNKS_KEPT : KEPT);
}

std::optional<SearchMessage> SearchSession::take() {
    if (taken_.empty()) taken_ = result_queue->take_all();
    if (taken_.empty()) return std::nullopt;
    std::optional<SearchMessage> item(std::move(taken_.front()));
    taken_.pop_front();
    switch (item->tag) {
        case SearchMessage::Tag::row:
            progress.rows = item->row.no;
            break;
        case SearchMessage::Tag::rows:
            progress.rows = item->rows.last_no();
            break;
        case SearchMessage::Tag::failure:
            failures_.push_back(item->failure);
            break;
        case SearchMessage::Tag::progress:
            progress.files_done = item->progress.files_done;
            progress.files_matched = item->progress.files_matched;
            break;
        case SearchMessage::Tag::done:
            is_searching = false;
            progress.done = item->done;
            // The done item is the worker's last act: its thread ends now.
            if (worker_.joinable()) worker_.join();
            break;
    }
    return item;
}

}  // namespace lumerith
