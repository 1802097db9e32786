// How tests look inside FileSearchApp, and the few places where a test stands
// in for what a unit test does not have. Production code does not use this.
#pragma once

#include <QTimer>

#include <string>
#include <vector>

#include "app/file_search_app.h"

namespace lumerith {

// A read-only view of the window's insides. The widgets are the real ones: a
// test presses buttons and types into fields through them, as a user does,
// and reads what they show.
struct FileSearchAppTestView {
    explicit FileSearchAppTestView(const FileSearchApp& app)
        : w(app.widgets_),
          settings_window(app.settings_window_),
          settings_widgets(app.settings_widgets_),
          settings_image(app.settings_image_),
          overlay_window(app.overlay_window_),
          failed_files_window(app.failed_files_window_),
          cache_window(app.cache_window_),
          main_image(app.main_image_),
          poll_timer(*app.poll_timer_),
          search(*app.search_) {}

    const MainWindowWidgets& w;  // the result table is `w.tree`
    // The display settings window, and its controls while it is open.
    const QPointer<QWidget>& settings_window;
    const SettingsWindowWidgets& settings_widgets;
    const QImage& settings_image;  // its preview, as scaled
    const QPointer<OverlaySettingsWindow>& overlay_window;
    const QPointer<FailedFilesWindow>& failed_files_window;  // while open
    const QPointer<CacheWindow>& cache_window;               // while open
    const QImage& main_image;                                // the image area's image, as scaled
    const QTimer& poll_timer;                                // armed while process_queue has more to do
    const SearchSession& search;
};

// What a test or a benchmark stands in for: the search worker (through the
// session's seams: a per-file search or a script of messages), a search that has
// delivered rows, a settings window that has just closed with new working
// copies, and the event loop's poll (a benchmark calling process_queue itself).
class FileSearchAppStandIns {
public:
    explicit FileSearchAppStandIns(FileSearchApp& app) : app_(app) {}

    SearchSession& search() const { return *app_.search_; }
    // The rows as a search would have left them; the table shows them.
    void show_results(std::vector<ResultRow> rows) const {
        app_.results_.clear();
        for (const ResultRow& row : rows) app_.results_.append(row);
        app_.results_.show_new_rows();
    }
    // One more row arriving from the search.
    void add_result(const ResultRow& row) const {
        app_.results_.append(row);
        app_.results_.show_new_rows();
    }
    void set_last_keyword(std::string keyword) const { app_.last_keyword_ = std::move(keyword); }
    DisplaySettings& display_settings() const { return app_.display_settings_; }
    OverlaySettings& overlay_settings() const { return app_.overlay_settings_; }
    QTimer& poll_timer() const { return *app_.poll_timer_; }

private:
    FileSearchApp& app_;
};

}  // namespace lumerith
