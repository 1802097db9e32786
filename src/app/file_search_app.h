// The application object: the main window's state and every user command.
// The commands live in this folder, one file per group (search_commands.cpp,
// results_commands.cpp, storage_commands.cpp, ...); each stays thin: read the
// widgets, call the logic of its subsystem, show the outcome.
//
// The contract: the state is private and belongs to the window thread. The
// window is driven through its commands (or its widgets, as a user does) and
// speaks to the outside only through the Dialogs and Shell seams given to it;
// tests look inside through FileSearchAppTestView (file_search_app_test_view.h).
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "overlay/stamp.h"
#include "printing/print_batch.h"
#include "search/session.h"
#include "storage/config.h"
#include "ui/cache_window.h"
#include "ui/dialogs.h"
#include "ui/failed_files.h"
#include "ui/main_window.h"
#include "ui/overlay_settings_window.h"
#include "ui/result_list.h"
#include "ui/settings_window.h"

class QLabel;
class QPoint;
class QTimer;

namespace lumerith {

class Shell;
namespace overlay_texts {
struct CommandTexts;
}

class FileSearchApp final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* ICON_FILE_NAME = "search_text_icon.ico";
    static constexpr int POLL_INTERVAL_MS = 100;

    // Builds the window into `root` (start sequence). `dialogs` and `shell`
    // must outlive the object.
    FileSearchApp(QMainWindow* root, Dialogs& dialogs, Shell& shell);
    ~FileSearchApp() override;
    FileSearchApp(const FileSearchApp&) = delete;
    FileSearchApp& operator=(const FileSearchApp&) = delete;

    // The end of the program, once the window has gone: a search that still
    // runs is stopped and waited for, and the text cache writes its last
    // entries and closes; an open overlay settings window goes unsaved. What
    // is left is memory (the result list above all), which the process gives
    // back at once when it ends: main ends it without freeing the object
    // piece by piece. Nothing but destruction may follow.
    void end();

    // Folder rows, display text and image (app/).
    void browse_folder(int index);
    void clear_single_folder(int index);
    void update_display_text_area();
    void _set_main_image(const std::string& path);

    // Search control (search_commands.cpp).
    void start_search();
    void process_queue();
    void cancel_searching();
    // The files the last search could not read, with the reasons (the status
    // area's button, shown after a search that met any).
    void show_failed_files();

    // Result list (results_commands.cpp).
    void apply_filter();
    void on_tree_double_click(int y);
    void export_csv();
    // Opens the file of table row `row` (double click, Enter, the row menu).
    void _open_row(int row);

    // Row actions (row_commands.cpp): Enter on a selected row, and the row
    // menu at a position of the table's viewport.
    void on_tree_return_pressed();
    void on_tree_context_menu(const QPoint& pos);
    void open_menu_row();
    void open_containing_folder();
    void copy_selected_paths();

    // A folder dragged onto folder field `index` (storage_commands.cpp).
    void drop_folder(int index, const std::string& folder);

    // History (storage_commands.cpp).
    void refresh_history();
    void clear_history();
    void on_history_selected();

    // Display settings window (settings_commands.cpp).
    void open_settings();
    void close_settings();
    void select_image();
    void _set_settings_image(const std::string& path);

    // Printing (print_commands.cpp). The distinct existing paths of rows are
    // shared with the overlay commands; so are printing and logging a batch
    // (printing/print_batch.h).
    void print_selected_files();
    void print_all_files();
    std::vector<std::string> _collect_paths_from_items(const std::vector<ResultRow>& items) const;

    // PDF overlay (overlay_commands.cpp): the six commands, over the working
    // copies of the overlay settings.
    void add_watermark_to_selected_pdfs();
    void overlay_template_on_selected_pdfs();
    void add_watermark_and_template_to_selected_pdfs();
    void add_watermark_and_print_all_pdfs();
    void overlay_template_and_print_all_pdfs();
    void add_watermark_and_template_and_print_all_pdfs();

    // The text cache window (cache_commands.cpp): "キャッシュ" opens it; its
    // check box stores `text_cache_enabled`; its button empties the cache
    // behind a question.
    void open_cache_window();
    void set_text_cache_enabled(bool enabled);
    void clear_text_cache();
    bool text_cache_enabled() const { return text_cache_enabled_; }

    // Overlay settings window (overlay_settings_commands.cpp).
    void open_overlay_settings();
    void close_overlay_settings();
    void browse_template_pdf();

    // Reading the window.
    FolderFields folder_fields() const;
    std::string keyword_text() const;
    SearchMode search_mode() const;
    // The "区別しない" check boxes as they stand.
    MatchOptions match_options() const;
    std::string status_text() const;
    // The rows the table shows, in display order; the selected ones in display order.
    std::vector<ResultRow> shown_rows() const;
    std::vector<ResultRow> selected_rows() const;
    // The history list's shown text: the entry picked last.
    std::string history_shown_text() const;
    // Every row of the latest search, in arrival order, whatever the table shows.
    const RowStore& results() const { return results_.rows(); }
    // The trimmed keyword text of the latest search started (empty before any).
    const std::string& last_keyword() const { return last_keyword_; }
    // The working copies of the settings, as the settings windows left them.
    const DisplaySettings& display_settings() const { return display_settings_; }
    const OverlaySettings& overlay_settings() const { return overlay_settings_; }
    bool is_searching() const { return search_->is_searching(); }

protected:
    // Double clicks on the result table (first mouse button), Enter on it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend struct FileSearchAppTestView;
    friend class FileSearchAppStandIns;

    void build_widgets(const FolderFields& folders);
    void connect_commands();
    void store_folder_fields(const FolderFields& folders);
    void set_status(const std::string& text);
    // The files are collected: the buttons, the status, the bar and the
    // filter controls show a running search (unless there are none).
    void files_collected(const FilesCollected& collected);
    // The done item: the buttons, the status, the unread files, the closing box
    // (held back while another box is open); or the box that says no file was found.
    void finish_search(const SearchDone& done);
    // process_queue's steps: the closing box held back (false while it still
    // has to wait), then the items the session posted, as many as one call
    // may take (true: more are waiting).
    bool show_pending_done_box();
    struct QueueBatch;
    bool take_messages();
    void take_message(SearchMessage& item, QueueBatch& batch);
    void flush_batch(QueueBatch& batch);
    void show_pending_redraws();
    void arm_poll(int ms);
    bool a_box_is_open() const;
    // One overlay command: its rows, checks, question, the work per PDF, and
    // opening (selected rows) or printing (all rows) what was written.
    void run_overlay_command(OverlayKind kind, bool all_rows, const overlay_texts::CommandTexts& texts);
    struct PrintBatchTexts;
    void print_rows(const std::vector<ResultRow>& rows, const PrintBatchTexts& batch, const char* mode);
    // What a batch with the print log's `mode` writes into the log.
    PrintLogBatch print_log_batch(const char* mode) const;
    // The image areas' common steps: the placeholder, the image scaled to fit,
    // or the error box while `label` keeps what it showed.
    void _show_image(QLabel* label, QImage& shown, const std::string& path);
    void _focus_settings_window();
    // What the cache window shows, brought up to date (after a search, a clear).
    void _refresh_cache_window();

    // State (window thread only, except what the search session shares with
    // its worker: the queue and the cancel flag).
    QPointer<QMainWindow> root_;
    // The widgets of the main window; the result table is `widgets_.tree`.
    MainWindowWidgets widgets_;
    DisplaySettings display_settings_;
    OverlaySettings overlay_settings_;
    QPointer<QWidget> settings_window_;
    // The display settings window's controls while it is open.
    SettingsWindowWidgets settings_widgets_;
    QImage settings_image_;  // the scaled image its preview shows
    QPointer<OverlaySettingsWindow> overlay_window_;
    QPointer<FailedFilesWindow> failed_files_window_;
    QPointer<CacheWindow> cache_window_;
    // The working copy of `text_cache_enabled`: whether searches use the cache.
    bool text_cache_enabled_ = true;
    // The running search, from the walk of the folders to its done item.
    // Always there until end().
    std::unique_ptr<SearchSession> search_ = std::make_unique<SearchSession>();
    // `results`: the owner of the rows; the table reads them from it.
    ResultList results_;
    std::string last_keyword_;
    QImage main_image_;  // the scaled image the image area shows
    // The one-shot poll timer of process_queue.
    QTimer* poll_timer_ = nullptr;

    // Every box and chooser goes through here, counted while open.
    Dialogs& dialogs_;
    Shell& shell_;
    // The end of the search's box, waiting for the box in front of it to close.
    struct PendingBox {
        std::string title, text;
    };
    std::optional<PendingBox> pending_done_box_;
    // Shows the box now, or once the box in front of it has closed.
    void show_box_after_others(PendingBox box);
    // The row the row menu was opened on.
    int menu_row_ = -1;
    std::string history_shown_;
    bool in_process_queue_ = false;
};

}  // namespace lumerith
