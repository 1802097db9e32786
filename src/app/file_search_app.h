// The application object: the main window's state and every user command.
// The commands live in this folder, one file per group (search_commands.cpp,
// results_commands.cpp, storage_commands.cpp, ...); each stays thin: read the
// widgets, call the logic of its subsystem, show the outcome.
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
#include "search/session.h"
#include "storage/config.h"
#include "ui/main_window.h"
#include "ui/overlay_settings_window.h"
#include "ui/settings_window.h"
#include "ui/tracked_dialogs.h"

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

    // Folder rows, display text and image (app/).
    void browse_folder(int index);
    void clear_single_folder(int index);
    void update_display_text_area();
    void _set_main_image(const std::string& path);

    // Search control (search_commands.cpp).
    void start_search();
    void process_queue();
    void cancel_searching();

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

    // Printing (print_commands.cpp). The three pieces are shared with the
    // overlay commands: the distinct existing paths of rows, one print
    // request, and the log of a batch.
    void print_selected_files();
    void print_all_files();
    std::vector<std::string> _collect_paths_from_items(const std::vector<ResultRow>& items) const;
    void _print_file(const std::string& path);
    void _log_print_history(const std::vector<std::string>& paths, const std::string& mode);

    // PDF overlay (overlay_commands.cpp): the six commands, and the overlay
    // operations over the working copies of the overlay settings.
    void add_watermark_to_selected_pdfs();
    void overlay_template_on_selected_pdfs();
    void add_watermark_and_template_to_selected_pdfs();
    void add_watermark_and_print_all_pdfs();
    void overlay_template_and_print_all_pdfs();
    void add_watermark_and_template_and_print_all_pdfs();
    std::optional<std::string> _resolve_font_path(const std::string& font_family) const;
    WatermarkImage _create_watermark_image_bytes(const std::string& text, const std::string& font_family,
                                                 int fontsize, int opacity = DEFAULT_WATERMARK_OPACITY) const;
    void _apply_watermark_to_pdf(const std::string& input_path, const std::string& output_path) const;
    static std::string _get_overlay_output_path(const std::string& input_path, const std::string& suffix);
    void _apply_template_overlay(const std::string& content_path, const std::string& output_path) const;

    // Overlay settings window (overlay_settings_commands.cpp).
    void open_overlay_settings();
    void close_overlay_settings();
    void browse_template_pdf();

    // Reading the window.
    FolderFields folder_fields() const;
    std::string keyword_text() const;
    SearchMode search_mode() const;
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
    // The display settings window's controls while it is open.
    SettingsWindowWidgets settings_widgets;
    QImage settings_image;  // the scaled image its preview shows
    QPointer<OverlaySettingsWindow> overlay_window;
    // The running search: `is_searching`, `cancel_search_flag`, `result_queue`.
    SearchSession search;
    std::vector<ResultRow> results;
    std::string last_keyword;
    QImage main_image;  // the scaled image the image area shows
    // The one-shot poll timer of process_queue.
    QTimer* poll_timer = nullptr;

protected:
    // Double clicks on the result table (first mouse button), Enter on it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_widgets(const FolderFields& folders);
    void connect_commands();
    void store_folder_fields(const FolderFields& folders);
    void set_status(const std::string& text);
    void show_pending_redraws();
    void arm_poll(int ms);
    bool a_box_is_open() const;
    // One overlay command: its rows, checks, question, the work per PDF, and
    // opening (selected rows) or printing (all rows) what was written.
    void run_overlay_command(OverlayKind kind, bool all_rows, const overlay_texts::CommandTexts& texts);
    struct PrintBatchTexts;
    void print_rows(const std::vector<ResultRow>& rows, const PrintBatchTexts& texts, const char* mode);
    // The image areas' common steps: the placeholder, the image scaled to fit,
    // or the error box while `label` keeps what it showed.
    void _show_image(QLabel* label, QImage& shown, const std::string& path);
    void _focus_settings_window();

    // Every box and chooser goes through here, counted while open.
    TrackedDialogs dialogs_;
    Shell& shell_;
    // The end of the search's box, waiting for the box in front of it to close.
    struct PendingBox {
        std::string title, text;
    };
    std::optional<PendingBox> pending_done_box_;
    // The row the row menu was opened on.
    int menu_row_ = -1;
    std::string history_shown_;
    bool in_process_queue_ = false;
    // Room for `results` to grow into, made ready away from the window's
    // pace (search_commands.cpp).
    std::shared_ptr<struct ResultsRoom> results_room_;
};

}  // namespace lumerith
