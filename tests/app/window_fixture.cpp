/*
 * Drives a real main window from test code and reads back what it shows and stores. SetUp() points
 * the data folders at a temporary directory, start() then builds the window and the application
 * object, and the remaining methods need that object, apart from the ones that read stored files.
 * Searches progress only while events are pumped, so the waiting methods alternate pumping with
 * short sleeps. A posted search bypasses the window and works on the session and its queue
 * directly.
 */
#include "window_fixture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/paths.h"
#include "support/env_var.h"
#include "ui/history_list.h"
#include "ui/result_table_model.h"

namespace lumerith::testing {

void WindowTest::SetUp() {
    set_env("APPDATA", data.str().c_str());
    set_env("HOME", data.str().c_str());
}

void WindowTest::TearDown() {
    // The application object was given a raw pointer to the window, so it goes first, while the
    // window still exists.
    app.reset();
    root.reset();
}

void WindowTest::start() {
    root = std::make_unique<QMainWindow>();
    app = std::make_unique<FileSearchApp>(root.get(), dialogs, shell);
}

void WindowTest::pump_events() { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }

bool WindowTest::wait_until_idle(std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        pump_events();
        // A finished search can still have messages queued or a poll due, so all three must be
        // clear.
        if (!app->is_searching() && !view().search.has_pending() && !view().poll_timer.isActive()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool WindowTest::wait_until_collected(std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        pump_events();
        // Only the collecting state is tested, not whether the search is still running.
        if (!view().search.is_collecting()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void WindowTest::start_posted_search() {
    SearchSession& s = stand_in().search();
    // The empty script posts nothing, so no done message arrives by itself; it is cleared again
    // once the search has started.
    s.use_script([](ResultQueue&) {});
    s.start(s.check({"k", SearchMode::all_keywords, {"/"}}), {});
    s.use_script({});
}

void WindowTest::hold_search_running(bool running) {
    SearchSession& s = stand_in().search();
    if (running == s.is_searching()) return;
    if (running) {
        start_posted_search();
        return;
    }
    // Takes whatever was queued earlier too, up to the done message; without that message this
    // loop would not end.
    s.queue()->put(SearchMessage::make_done({}));
    while (s.is_searching()) s.take();
}

void WindowTest::set_folder(int index, const std::string& text) {
    view().w.folder_entries[static_cast<std::size_t>(index)]->setText(QString::fromStdString(text));
}

void WindowTest::set_keyword(const std::string& text) { view().w.keyword_entry->setText(QString::fromStdString(text)); }

std::string WindowTest::config_json() const {
    const std::string path = data.str() + "/Corvanta/FileSearchTool/config.json";
    // "null" is itself valid JSON, so a caller can parse the result either way.
    if (!std::filesystem::exists(path)) return "null";
    return read_file(path);
}

std::string WindowTest::history_json() const {
    const std::string path = data.str() + "/Corvanta/FileSearchTool/history.json";
    if (!std::filesystem::exists(path)) return "null";
    return read_file(path);
}

std::vector<std::string> WindowTest::history_items() const {
    std::vector<std::string> out;
    for (int i = 0; i < view().w.history_combo->count(); ++i) {
        out.push_back(history_entry(view().w.history_combo, i).toStdString());
    }
    return out;
}

std::vector<std::string> WindowTest::table_lines() const {
    std::vector<std::string> out;
    // Preview and path are left out: row 2 of a.txt at 行1 with counts 1 and 3 gives
    // "2|a.txt|行1|1|3".
    for (const ResultRow& r : app->shown_rows()) {
        out.push_back(std::to_string(r.no) + "|" + r.filename + "|" + r.location + "|" + std::to_string(r.count_unit) +
                      "|" + std::to_string(r.count_file));
    }
    return out;
}

std::string write_png(const TempDir& dir, const std::string& name, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    const std::string path = (dir.path() / name).string();
    // A failed save is recorded as a test failure, but the path is still returned.
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return path;
}

void write_config(const TempDir& data, const nlohmann::json& config) {
    // The same relative path as in config_json(); change both together.
    data.create("Corvanta/FileSearchTool/config.json", config.dump(2));
}

ResultRow make_row(long long no, const std::string& path, const std::string& location, long long unit, long long file,
                   const std::string& preview) {
    return {no, std::string(base_name(path)), location, unit, file, preview, path};
}

}  // namespace lumerith::testing
