// The window side of a search: start it, carry its results into the window
// while it runs, cancel it. The checks, the walk, the cache, the worker and
// the progress are the search session's; this file only shows them.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <utility>

#include "app/file_search_app.h"
#include "platform/report.h"
#include "results/failure_line.h"
#include "results/search_texts.h"
#include "results/search_wording.h"
#include "storage/config.h"
#include "storage/history.h"
#include "storage/index_url.h"
#include "ui/dialogs.h"
#include "ui/failed_files.h"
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

// Rows handed to the table in one call: its insertion costs about a
// millisecond per thousand rows, and is not part of the loop's budget.
constexpr std::size_t MAX_ROWS_PER_CALL = 3000;

}  // namespace

void FileSearchApp::arm_poll(int ms) { poll_timer_->start(ms); }

bool FileSearchApp::a_box_is_open() const {
    // Ours are counted; a modal window of the toolkit's own counts too.
    return dialogs_.is_open() || QApplication::activeModalWidget() != nullptr;
}

void FileSearchApp::start_search() {
    // The session checks as lumerith-search does; only the boxes are the window's.
    const FolderFields fields = folder_fields();
    const CheckedSearch checked =
        search_->check({keyword_text(), search_mode(), std::vector<std::string>(fields.begin(), fields.end())});
    switch (checked.refusal) {
        case SearchRefusal::none: break;
        case SearchRefusal::already_running:
            dialogs_.information(texts::TITLE_INFO, refusal_text(checked.refusal));
            return;
        default: dialogs_.warning(texts::TITLE_WARNING, refusal_text(checked.refusal)); return;
    }
    // The five fields are stored trimmed; the entries on screen keep what was typed.
    FolderFields trimmed;
    std::copy(checked.trimmed_fields.begin(), checked.trimmed_fields.end(), trimmed.begin());
    // The folders and the search's choices are stored in one read-modify-write.
    const MatchOptions match = match_options();
    const bool ocr = widgets_.ocr_check->isChecked();
    update_config([&](AppConfig& config) {
        set_folder_keys(config, trimmed);
        set_match_keys(config, match);
        set_ocr_key(config, ocr);
    });
    add_history(checked.keyword_text);
    refresh_history();
    last_keyword_ = checked.keyword_text;
    results_.clear();
    // A new list starts at its left edge, the No column in sight.
    widgets_.tree->horizontalScrollBar()->setValue(0);
    // The unread files of the last search go with its rows.
    widgets_.failed_files_button->hide();
    if (failed_files_window_) failed_files_window_->close();
    widgets_.preview_delegate->set_keywords(checked.keywords, match);
    // Painted empty before the walk: a table still showing the last search's
    // rows invites an export of rows that are gone.
    show_pending_redraws();
    // The session walks the folders, opens the text cache (the team's server
    // when one is set, anew for each search: one that cannot open now is off
    // for this search only) and searches, all on its own thread, which it
    // stops and joins when this object goes: closing the window ends the
    // program. The poll takes each step as it comes; a second start meanwhile
    // is refused as running. "キャッシュを使う" turned off: neither the local
    // cache nor a team's index.
    SearchOptions options;
    options.use_cache = text_cache_enabled_;
    if (text_cache_enabled_) options.index_url = shared_index_url();
    options.match = match;
    options.ocr = ocr;
    try {
        search_->start(checked, std::move(options));
    } catch (const std::exception& e) {
        report_failure("starting the search thread", e);
        set_status(texts::STATUS_IDLE);
        return;
    }
    _refresh_cache_window();
    arm_poll(POLL_INTERVAL_MS);
}

void FileSearchApp::files_collected(const FilesCollected& collected) {
    // None: the done item that follows says so.
    if (collected.files == 0) return;
    widgets_.cancel_button->setEnabled(true);
    widgets_.search_button->setEnabled(false);
    _refresh_cache_window();
    set_status(search_texts::STATUS_SEARCHING);
    show_search_progress(widgets_.progress_bar, search_->progress(), true);
    show_pending_redraws();
    // Filter controls back to their defaults; nothing is filtered by it.
    widgets_.filter_ext_combo->setCurrentIndex(0);
    widgets_.filter_name_entry->clear();
    widgets_.filter_unique_check->setChecked(false);
}

void FileSearchApp::process_queue() {
    // A modal box shown below runs the event loop; the timer is not armed then,
    // but a stray call must not take items out of order.
    if (in_process_queue_ || !root_) return;
    if (!show_pending_done_box()) return;
    in_process_queue_ = true;
    const bool over_budget = take_messages();
    show_search_progress(widgets_.progress_bar, search_->progress(),
                         search_->is_searching() && !search_->is_collecting());
    in_process_queue_ = false;
    if (over_budget) {
        // More is waiting: let the window answer, then go on at once.
        arm_poll(0);
    } else if (search_->is_searching() || search_->has_pending() || pending_done_box_) {
        arm_poll(POLL_INTERVAL_MS);
    }
}

bool FileSearchApp::show_pending_done_box() {
    // The end of the search waits for any box in front of it to close, and
    // the items behind it wait with it.
    if (!pending_done_box_) return true;
    if (a_box_is_open()) {
        arm_poll(POLL_INTERVAL_MS);
        return false;
    }
    const PendingBox box = *std::exchange(pending_done_box_, std::nullopt);
    in_process_queue_ = true;
    dialogs_.information(box.title, box.text);
    in_process_queue_ = false;
    return true;
}

// Rows reach the table in batches, one insertion per run of rows; of the
// status texts of a batch only the last can show, so only it is set.
struct FileSearchApp::QueueBatch {
    std::optional<std::string> status;
    std::size_t rows = 0;  // taken in this call
};

void FileSearchApp::flush_batch(QueueBatch& batch) {
    if (batch.status) set_status(*batch.status);
    batch.status.reset();
    results_.show_new_rows();
}

bool FileSearchApp::take_messages() {
    const auto started = std::chrono::steady_clock::now();
    QueueBatch batch;
    bool over_budget = false;
    std::size_t taken = 0;
    while (auto item = search_->take()) {
        ++taken;
        take_message(*item, batch);
        if (pending_done_box_) break;
        // Checking the clock every item would cost more than the items.
        if (batch.rows >= MAX_ROWS_PER_CALL ||
            ((taken & 63) == 0 && std::chrono::steady_clock::now() - started > PROCESS_BUDGET)) {
            over_budget = true;
            break;
        }
    }
    flush_batch(batch);
    return over_budget;
}

void FileSearchApp::take_message(SearchMessage& item, QueueBatch& batch) {
    switch (item.tag) {
        case SearchMessage::Tag::row:
            results_.append(item.row);
            ++batch.rows;
            break;
        case SearchMessage::Tag::rows:  // only when the window asks for chunks
            item.rows.for_each([&](const RowView& r) { results_.append(r.to_row()); });
            batch.rows += item.rows.rows;
            break;
        case SearchMessage::Tag::progress: batch.status = progress_status_text(item.progress); break;
        case SearchMessage::Tag::ocr_page:
            // A page is no item of the worker's that answers a cancel: the
            // request's text stays until the next file's progress replaces it.
            if (!search_->cancel_requested()) batch.status = ocr_page_status_text(search_->progress());
            break;
        case SearchMessage::Tag::failure:
            // The window names on the error stream what a reader could not
            // read, as it always has; quiet failures stay unsaid.
            if (!item.failure.quiet) report_problem(failed_operation(item.failure), item.failure.detail);
            break;
        case SearchMessage::Tag::collected: files_collected(item.collected); break;
        case SearchMessage::Tag::trouble:
            // What the cache or the index met goes to the error stream; the window says nothing of it.
            report_problem("text cache", store_trouble_line(item.trouble));
            break;
        case SearchMessage::Tag::done:
            flush_batch(batch);
            finish_search(item.done);
            break;
    }
}

void FileSearchApp::finish_search(const SearchDone& d) {
    if (d.no_files) {
        // Nothing was searched: the buttons never changed, the filter stays.
        _refresh_cache_window();
        show_box_after_others({texts::TITLE_INFO, search_texts::MSG_NO_FILES});
        set_status(texts::STATUS_IDLE);
        return;
    }
    widgets_.cancel_button->setEnabled(false);
    widgets_.search_button->setEnabled(true);
    show_search_progress(widgets_.progress_bar, search_->progress(), false);
    _refresh_cache_window();
    set_status(done_status_text(d));
    if (!search_->failures().empty()) {
        widgets_.failed_files_button->setText(
            QString::fromStdString(failed_files_button_text(search_->failures().size())));
        widgets_.failed_files_button->show();
    }
    show_box_after_others({done_box_title(d), done_box_text(d, static_cast<long long>(results_.size()))});
}

void FileSearchApp::show_box_after_others(PendingBox box) {
    if (a_box_is_open()) {
        pending_done_box_ = std::move(box);
    } else {
        dialogs_.information(box.title, box.text);
    }
}

void FileSearchApp::show_failed_files() {
    if (failed_files_window_) {
        failed_files_window_->raise();
        failed_files_window_->activateWindow();
        return;
    }
    failed_files_window_ = new FailedFilesWindow(search_->failures(), root_);
    failed_files_window_->show();
}

void FileSearchApp::cancel_searching() {
    if (!search_->cancel()) return;
    set_status(search_texts::STATUS_CANCEL_REQUESTED);
    show_pending_redraws();
}

}  // namespace lumerith
