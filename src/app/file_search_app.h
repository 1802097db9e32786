// The application object: the main window's state and every user command. The
// commands live beside the logic of their subsystem (search/, results/,
// storage/, printing/, overlay/ in *_commands.cpp); this header gathers them.
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "search/worker.h"
#include "storage/config.h"
#include "ui/main_window.h"

class QTimer;

namespace lumerith {

class Dialogs;
class Shell;

class FileSearchApp final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* APP_NAME = "Lumerith";
    static constexpr const char* ICON_FILE_NAME = "search_text_icon.ico";
    static constexpr int POLL_INTERVAL_MS = 100;

    // Builds the window into `root` (start sequence). `dialogs` and `shell`
    // must outlive the object.
    FileSearchApp(QMainWindow* root, Dialogs& dialogs, Shell& shell);
    ~FileSearchApp() override;
    FileSearchApp(const FileSearchApp&) = delete;
    FileSearchApp& operator=(const FileSearchApp&) = delete;

    // Folder rows, display text and image (app/).
    void browse_folder(int index);
    void clear_single_folder(int index);
    void update_display_text_area();
    void _set_main_image(const std::string& path);

    // Search control (search/search_commands.cpp).
    void start_search();
    void process_queue();
    void cancel_searching();
    // The body of the search thread. Takes shared ownership of the queue and
    // the flag so that it never depends on this object's life.
    static void _search_worker(std::vector<std::string> keywords, std::string mode,
                               std::vector<std::string> file_list, std::shared_ptr<ResultQueue> queue,
                               std::shared_ptr<const std::atomic<bool>> cancel, FileSearchFn search_file);
    // Search threads not yet finished, process-wide: the program ends
    // without waiting for them.
    static int running_search_threads() noexcept;

    // Result list (results/results_commands.cpp).
    void apply_filter();
    void on_tree_double_click(int y);
    void export_csv();

    // History (storage/storage_commands.cpp).
    void refresh_history();
    void clear_history();
    void on_history_selected();

    // Printing, overlay and settings windows: wired, filled in later.
    void print_selected_files();
    void print_all_files();
    void add_watermark_to_selected_pdfs();
    void overlay_template_on_selected_pdfs();
    void add_watermark_and_template_to_selected_pdfs();
    void add_watermark_and_print_all_pdfs();
    void overlay_template_and_print_all_pdfs();
    void add_watermark_and_template_and_print_all_pdfs();
    void open_settings();
    void open_overlay_settings();

    // Reading the window.
    FolderFields folder_fields() const;
    std::string keyword_text() const;
    std::string search_mode() const;
    std::string status_text() const;
    // The rows the table shows, in display order; the selected ones in display order.
    std::vector<ResultRow> shown_rows() const;
    std::vector<ResultRow> selected_rows() const;
    // The history list's shown text: the entry picked last.
    std::string history_shown_text() const;

    // State (window thread only, except the queue and the flag).
    QPointer<QMainWindow> root;
    MainWindowWidgets w;
    DisplaySettings display_settings;
    OverlaySettings overlay_settings;
    QPointer<QWidget> settings_window;
    QPointer<QWidget> overlay_window;
    bool is_searching = false;
    std::shared_ptr<std::atomic<bool>> cancel_search_flag;
    std::vector<ResultRow> results;
    std::string last_keyword;
    std::shared_ptr<ResultQueue> result_queue;
    QImage main_image;  // the scaled image the image area shows
    // The per-file search the worker runs; empty means the real readers.
    FileSearchFn search_file_fn;
    // The one-shot poll timer of process_queue.
    QTimer* poll_timer = nullptr;

protected:
    // Double clicks on the result table (first mouse button).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_widgets(const FolderFields& folders);
    void connect_commands();
    void store_folder_fields(const FolderFields& folders);
    void set_status(const std::string& text);
    void show_pending_redraws();
    void arm_poll(int ms);

    Dialogs& dialogs_;
    Shell& shell_;
    std::string history_shown_;
    bool in_process_queue_ = false;
};

}  // namespace lumerith
