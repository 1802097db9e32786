// The window side of a search: start it, carry its results into the window
// while it runs, cancel it. The checks, the worker and the progress are the
// search session's; this file only shows them.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <future>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "app/file_search_app.h"
#include "platform/report.h"
#include "results/failure_line.h"
#include "search/search_texts.h"
#include "storage/config.h"
#include "storage/history.h"
#include "ui/dialogs.h"
#include "ui/keyword_highlight_delegate.h"
#include "ui/result_table_model.h"
#include "ui/search_progress.h"
#include "ui/texts.h"

namespace lumerith {

namespace {

// How long one process_queue call may take before it lets the window answer
// input and carries on with the rest right away: well below what a user
// notices, with room for the table's own work on the batch.
constexpr auto PROCESS_BUDGET = std::chrono::milliseconds(8);

// Walks the folders on a thread of its own while this thread goes on answering
// the window (a tree of many thousand entries takes seconds), and returns the
// files once the walk is over, so the command goes on exactly where it would
// have. Commands that the window answers meanwhile see the search as running.
std::vector<std::string> collect_files_answering(const std::vector<std::string>& folders) {
    struct Walk {
        std::atomic<bool> done{false};
        std::vector<std::string> files;
        std::exception_ptr failure;
    };
    const auto walk = std::make_shared<Walk>();
    std::thread walker;
    try {
        walker = std::thread([walk, folders] {
            try {
                walk->files = collect_files(folders);
            } catch (...) {
                walk->failure = std::current_exception();
            }
            walk->done = true;
            // Wakes the loop below.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        return collect_files(folders);  // no thread to be had: walk here
    }
    while (!walk->done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    walker.join();
    if (walk->failure) std::rethrow_exception(walk->failure);
    return std::move(walk->files);
}

// Rows that `results` keeps room for ahead of the rows arriving.
constexpr std::size_t RESULTS_HEADROOM = 4096;
// Rows handed to the table in one call: its insertion costs about a
// millisecond per thousand rows, and is not part of the loop's budget.
constexpr std::size_t MAX_ROWS_PER_CALL = 3000;

}  // namespace

// Growing `results` in place takes a new block of memory, touches every page of
// it and moves every row at once: with 100,000 rows a pause that the user sees.
// So a larger block is made, and its pages touched, on another thread; the rows
// are copied into it a slice per call, within the call's budget; once all are
// there the two lists change places, and the old block is freed on another
// thread. Meanwhile `results` never grows in place: process_queue stops taking
// rows while it is full.
struct ResultsRoom {
    std::future<std::vector<ResultRow>> making;
    std::vector<ResultRow> room;
    bool ready = false;
    bool no_thread = false;  // no thread to be had: the list grows in place
    std::size_t copied = 0;

    // Whether one more row may be appended: without growing in place, or
    // while the list is small enough to grow in place at no cost.
    bool may_append(const std::vector<ResultRow>& results) const {
        return results.size() < results.capacity() || results.size() < 4 * RESULTS_HEADROOM || no_thread;
    }

    void prepare(std::vector<ResultRow>& results, std::chrono::steady_clock::time_point until) {
        if (!ready && making.valid() && making.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            room = making.get();
            ready = room.capacity() > results.capacity();
            copied = 0;
            room.clear();
        }
        if (ready) {
            if (results.size() < copied) {  // emptied by a new search: start over
                room.clear();
                copied = 0;
            }
            while (copied < results.size()) {
                const std::size_t end = std::min(results.size(), copied + 128);
                room.insert(room.end(), results.begin() + static_cast<std::ptrdiff_t>(copied),
                            results.begin() + static_cast<std::ptrdiff_t>(end));
                copied = end;
                if (std::chrono::steady_clock::now() > until) break;
            }
            if (copied == results.size()) {
                results.swap(room);
                ready = false;
                copied = 0;
                try {
                    std::thread([old = std::move(room)] {}).detach();
                } catch (const std::system_error&) {
                }
                room = {};
            }
        }
        // Asked for as soon as the list is half full, so it is mostly ready in time.
        if (!ready && !making.valid() && results.size() >= 2 * RESULTS_HEADROOM &&
            2 * results.size() >= results.capacity()) {
            const std::size_t want = std::max(2 * results.capacity(), results.size() + 4 * RESULTS_HEADROOM);
            try {
                making = std::async(std::launch::async, [want] {
                    std::vector<ResultRow> block;
                    block.resize(want);  // touches every page
                    block.clear();
                    return block;
                });
            } catch (const std::system_error&) {
                no_thread = true;
            }
        }
    }
};

void FileSearchApp::arm_poll(int ms) { poll_timer->start(ms); }

bool FileSearchApp::a_box_is_open() const {
    // Ours are counted; a modal window of the toolkit's own counts too.
    return dialogs_.is_open() || QApplication::activeModalWidget() != nullptr;
}

void FileSearchApp::start_search() {
    // 1.-5. Keywords, mode, folders, one search at a time.
    const FolderFields fields = folder_fields();
    const CheckedSearch checked =
        search.check({keyword_text(), search_mode(), std::vector<std::string>(fields.begin(), fields.end())});
    switch (checked.refusal) {
        case SearchRefusal::none: break;
        case SearchRefusal::already_running:
            dialogs_.information(texts::TITLE_INFO, refusal_text(checked.refusal));
            return;
        default:
            dialogs_.warning(texts::TITLE_WARNING, refusal_text(checked.refusal));
            return;
    }
    // 6. The five fields, trimmed; the entries on screen keep what was typed.
    FolderFields trimmed;
    std::copy(checked.trimmed_fields.begin(), checked.trimmed_fields.end(), trimmed.begin());
    store_folder_fields(trimmed);
    // 7.-9. History, last keyword, empty list.
    add_history(checked.keyword_text);
    refresh_history();
    last_keyword = checked.keyword_text;
    results.clear();
    w.model->clear();
    w.preview_delegate->set_keywords(checked.keywords);
    // Painted empty before the walk below: a table still showing the last
    // search's rows invites an export of rows that are gone.
    show_pending_redraws();
    // 10.-11. Candidate files. A second start meanwhile is refused as running.
    std::vector<std::string> files;
    search.collecting = true;
    try {
        files = collect_files_answering(checked.folders);
    } catch (const std::exception& e) {
        report_failure("collecting the files", e);
    }
    search.collecting = false;
    if (!root) return;  // the window went away meanwhile
    if (files.empty()) {
        dialogs_.information(texts::TITLE_INFO, search_texts::MSG_NO_FILES);
        set_status(texts::STATUS_IDLE);
        return;
    }
    // 12.-15. Running: the flag cleared, leftovers of an earlier search
    // dropped, the worker started on the session's thread (stopped and
    // joined when this object goes, so closing the window ends the program).
    try {
        search.start(checked, std::move(files));
    } catch (const std::exception& e) {
        report_failure("starting the search thread", e);
        set_status(texts::STATUS_IDLE);
        return;
    }
    w.cancel_button->setEnabled(true);
    w.search_button->setEnabled(false);
    set_status(search_texts::STATUS_SEARCHING);
    show_search_progress(w.progress_bar, search.progress, true);
    show_pending_redraws();
    // Filter controls back to their defaults; nothing is filtered by it.
    w.filter_ext_combo->setCurrentIndex(0);
    w.filter_name_entry->clear();
    w.filter_unique_check->setChecked(false);
    // 16. Poll.
    arm_poll(POLL_INTERVAL_MS);
}

void FileSearchApp::process_queue() {
    // A modal box shown below runs the event loop; the timer is not armed then,
    // but a stray call must not take items out of order.
    if (in_process_queue_ || !root) return;
    // The end of the search waits for any box in front of it to close, and
    // the items behind it wait with it.
    if (pending_done_box_) {
        if (a_box_is_open()) {
            arm_poll(POLL_INTERVAL_MS);
            return;
        }
        const PendingBox box = *std::exchange(pending_done_box_, std::nullopt);
        in_process_queue_ = true;
        dialogs_.information(box.title, box.text);
        in_process_queue_ = false;
    }
    in_process_queue_ = true;
    const auto started = std::chrono::steady_clock::now();
    // Rows reach the table in batches, one insertion per run of rows; of the
    // status texts of a batch only the last can show, so only it is set.
    std::optional<std::string> status;
    auto flush = [&] {
        if (status) set_status(*status);
        status.reset();
        w.model->append_new_results();
    };
    bool over_budget = false;
    std::size_t taken = 0;
    std::size_t rows_taken = 0;
    if (!results_room_) results_room_ = std::make_shared<ResultsRoom>();
    // At most half the budget for moving house.
    results_room_->prepare(results, started + PROCESS_BUDGET / 2);
    while (results_room_->may_append(results)) {
        auto item = search.take();
        if (!item) break;
        ++taken;
        switch (item->tag) {
            case SearchMessage::Tag::row:
                results.push_back(std::move(item->row));
                if (++rows_taken >= MAX_ROWS_PER_CALL) over_budget = true;
                break;
            case SearchMessage::Tag::progress:
                status = progress_status_text(item->progress);
                break;
            case SearchMessage::Tag::failure:
                // The window names on the error stream what a reader could not
                // read, as it always has; quiet failures stay unsaid.
                if (!item->failure.quiet) report_problem(failed_operation(item->failure), item->failure.detail);
                break;
            case SearchMessage::Tag::done: {
                flush();
                const SearchDone& d = item->done;
                w.cancel_button->setEnabled(false);
                w.search_button->setEnabled(true);
                show_search_progress(w.progress_bar, search.progress, false);
                set_status(done_status_text(d));
                PendingBox box{done_box_title(d), done_box_text(d, static_cast<long long>(results.size()))};
                if (a_box_is_open()) {
                    pending_done_box_ = std::move(box);
                } else {
                    dialogs_.information(box.title, box.text);
                }
                break;
            }
        }
        if (pending_done_box_) break;
        // Checking the clock every item would cost more than the items.
        if (over_budget || ((taken & 63) == 0 && std::chrono::steady_clock::now() - started > PROCESS_BUDGET)) {
            over_budget = true;
            break;
        }
    }
    // The list is full until the larger block is ready: come back a little later.
    const bool waiting_for_room = !results_room_->may_append(results) && search.has_pending();
    flush();
    show_search_progress(w.progress_bar, search.progress, search.is_searching);
    in_process_queue_ = false;
    if (waiting_for_room) {
        arm_poll(5);
    } else if (over_budget) {
        // More is waiting: let the window answer, then go on at once.
        arm_poll(0);
    } else if (search.is_searching || search.has_pending() || pending_done_box_) {
        arm_poll(POLL_INTERVAL_MS);
    }
}

void FileSearchApp::cancel_searching() {
    if (!search.cancel()) return;
    set_status(search_texts::STATUS_CANCEL_REQUESTED);
    show_pending_redraws();
}

}  // namespace lumerith
