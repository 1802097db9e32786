// The window side of a search: start it, carry its results into the window
// while it runs, cancel it. The checks, the worker and the progress are the
// search session's; this file only shows them.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <exception>
#include <utility>

#include "app/file_search_app.h"
#include "platform/report.h"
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
// input and carries on with the rest right away.
constexpr auto PROCESS_BUDGET = std::chrono::milliseconds(25);

}  // namespace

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
    // Painted empty before the walk below holds the window: a table still
    // showing the last search's rows invites an export of rows that are gone.
    show_pending_redraws();
    // 10.-11. Candidate files, on this thread.
    std::vector<std::string> files = collect_files(checked.folders);
    if (files.empty()) {
        dialogs_.information(texts::TITLE_INFO, search_texts::MSG_NO_FILES);
        set_status(texts::STATUS_IDLE);
        return;
    }
    // 12.-15. Running: the flag cleared, leftovers of an earlier search
    // dropped, the worker started on a thread that never keeps the program
    // alive (main skips static destruction while one runs).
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
    // Rows reach the table in batches: one insertion per run of rows.
    auto flush = [&] { w.model->append_new_results(); };
    bool over_budget = false;
    std::size_t taken = 0;
    while (auto item = search.take()) {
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
        if ((taken & 255) == 0 && std::chrono::steady_clock::now() - started > PROCESS_BUDGET) {
            over_budget = true;
            break;
        }
    }
    flush();
    show_search_progress(w.progress_bar, search.progress, search.is_searching);
    in_process_queue_ = false;
    if (over_budget) {
        // More is waiting: let the window answer, then go on at once.
        arm_poll(0);
    } else if (search.is_searching || !search.result_queue->empty() || pending_done_box_) {
        arm_poll(POLL_INTERVAL_MS);
    }
}

void FileSearchApp::cancel_searching() {
    if (!search.cancel()) return;
    set_status(search_texts::STATUS_CANCEL_REQUESTED);
    show_pending_redraws();
}

}  // namespace lumerith
