// The window side of a search: start it, carry its results into the window
// while it runs, cancel it.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <exception>
#include <thread>

#include "app/file_search_app.h"
#include "platform/report.h"
#include "storage/config.h"
#include "storage/history.h"
#include "text/text.h"
#include "ui/dialogs.h"
#include "ui/result_table_model.h"
#include "ui/texts.h"

namespace lumerith {

namespace {

std::atomic<int> running_threads{0};

// How long one process_queue call may take before it lets the window answer
// input and carries on with the rest right away.
constexpr auto PROCESS_BUDGET = std::chrono::milliseconds(25);

}  // namespace

int FileSearchApp::running_search_threads() noexcept { return running_threads.load(); }

void FileSearchApp::_search_worker(std::vector<std::string> keywords, std::string mode,
                                   std::vector<std::string> file_list, std::shared_ptr<ResultQueue> queue,
                                   std::shared_ptr<const std::atomic<bool>> cancel, FileSearchFn search_file) {
    try {
        run_search_worker(std::move(keywords), std::move(mode), std::move(file_list), *queue, *cancel, search_file);
    } catch (...) {
        // run_search_worker catches per file; anything else (memory) must still
        // end the search in the window rather than leave it running for ever.
        report_current_failure("search worker");
        queue->put(SearchMessage::make_done({0, 0, cancel->load()}));
    }
}

void FileSearchApp::arm_poll(int ms) { poll_timer->start(ms); }

void FileSearchApp::start_search() {
    // 1.-3. Keywords and mode.
    const std::string keyword = trim(keyword_text());
    if (keyword.empty()) {
        dialogs_.warning(texts::TITLE_WARNING, texts::MSG_NO_KEYWORD);
        return;
    }
    std::vector<std::string> keywords = split_ws(keyword);
    std::string mode = search_mode();
    if (mode.empty()) mode = "AND";
    // 4. Folders.
    FolderFields fields = folder_fields();
    std::vector<std::string> folders;
    for (std::string& f : fields) {
        f = trim(f);
        if (!f.empty()) folders.push_back(f);
    }
    if (folders.empty()) {
        dialogs_.warning(texts::TITLE_WARNING, texts::MSG_NO_FOLDER);
        return;
    }
    // 5. One search at a time.
    if (is_searching) {
        dialogs_.information(texts::TITLE_INFO, texts::MSG_ALREADY_RUNNING);
        return;
    }
    // 6. The five fields, trimmed; the entries on screen keep what was typed.
    update_config([&](AppConfig& config) { set_folder_keys(config, fields); });
    // 7.-9. History, last keyword, empty list.
    add_history(keyword);
    refresh_history();
    last_keyword = keyword;
    results.clear();
    w.model->clear();
    // 10.-11. Candidate files, on this thread.
    std::vector<std::string> files = collect_files(folders);
    if (files.empty()) {
        dialogs_.information(texts::TITLE_INFO, texts::MSG_NO_FILES);
        set_status(texts::STATUS_IDLE);
        return;
    }
    // 12. Running.
    is_searching = true;
    cancel_search_flag->store(false);
    w.cancel_button->setEnabled(true);
    w.search_button->setEnabled(false);
    set_status(texts::STATUS_SEARCHING);
    show_pending_redraws();
    // 13. Filter controls back to their defaults; nothing is filtered by it.
    w.filter_ext_combo->setCurrentIndex(0);
    w.filter_name_entry->clear();
    w.filter_unique_check->setChecked(false);
    // 14. Leftovers of an earlier search go.
    result_queue->take_all();
    // 15. The worker. The thread is detached: it never keeps the program
    // alive, and it owns a share of the queue and the flag so that nothing it
    // touches goes away under it (main skips static destruction while one runs).
    try {
        running_threads.fetch_add(1);
        std::thread([keywords = std::move(keywords), mode = std::move(mode), files = std::move(files),
                     queue = result_queue, flag = std::shared_ptr<const std::atomic<bool>>(cancel_search_flag),
                     fn = search_file_fn]() mutable {
            {
                // Moved into this scope so that they are gone before the count drops.
                auto q = std::move(queue);
                auto c = std::move(flag);
                auto f = std::move(fn);
                _search_worker(std::move(keywords), std::move(mode), std::move(files), q, c, std::move(f));
            }
            running_threads.fetch_sub(1);
        }).detach();
    } catch (const std::exception& e) {
        running_threads.fetch_sub(1);
        report_failure("starting the search thread", e);
        is_searching = false;
        w.cancel_button->setEnabled(false);
        w.search_button->setEnabled(true);
        set_status(texts::STATUS_IDLE);
        return;
    }
    // 16. Poll.
    arm_poll(POLL_INTERVAL_MS);
}

void FileSearchApp::process_queue() {
    // A modal box shown below runs the event loop; the timer is not armed then,
    // but a stray call must not take items out of order.
    if (in_process_queue_ || !root) return;
    in_process_queue_ = true;
    const auto started = std::chrono::steady_clock::now();
    // Rows reach the table in batches: one insertion per run of rows.
    auto flush = [&] { w.model->append_new_results(); };
    bool over_budget = false;
    std::size_t taken = 0;
    while (auto item = result_queue->try_get()) {
        ++taken;
        switch (item->tag) {
            case SearchMessage::Tag::row:
                results.push_back(std::move(item->row));
                break;
            case SearchMessage::Tag::status:
                set_status(item->status);
                break;
            case SearchMessage::Tag::done: {
                flush();
                const SearchDone& d = item->done;
                is_searching = false;
                w.cancel_button->setEnabled(false);
                w.search_button->setEnabled(true);
                const std::string counts = std::to_string(d.total_files) + texts::STATUS_FILES_OF +
                                           std::to_string(d.matched_files) + texts::STATUS_FILES_HIT;
                const std::string rows = std::to_string(results.size()) + texts::MSG_ROWS_SUFFIX;
                if (d.cancelled) {
                    set_status(texts::STATUS_CANCELLED_1 + counts + texts::STATUS_CANCELLED_TAIL);
                    dialogs_.information(texts::TITLE_SEARCH_CANCELLED, texts::MSG_CANCELLED_PREFIX + rows);
                } else {
                    set_status(texts::STATUS_DONE_1 + counts);
                    dialogs_.information(texts::TITLE_SEARCH_DONE, texts::MSG_DONE_PREFIX + rows);
                }
                break;
            }
        }
        // Checking the clock every item would cost more than the items.
        if ((taken & 255) == 0 && std::chrono::steady_clock::now() - started > PROCESS_BUDGET) {
            over_budget = true;
            break;
        }
    }
    flush();
    in_process_queue_ = false;
    if (over_budget) {
        // More is waiting: let the window answer, then go on at once.
        arm_poll(0);
    } else if (is_searching || !result_queue->empty()) {
        arm_poll(POLL_INTERVAL_MS);
    }
}

void FileSearchApp::cancel_searching() {
    if (!is_searching) return;
    cancel_search_flag->store(true);
    set_status(texts::STATUS_CANCEL_REQUESTED);
    show_pending_redraws();
}

}  // namespace lumerith
