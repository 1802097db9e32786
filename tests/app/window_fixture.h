// A main window over a temporary data folder, with scripted dialogs and a fake
// shell, and helpers to drive it.
#pragma once

#include <QMainWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/file_search_app.h"
#include "app/file_search_app_test_view.h"
#include "scripted_dialogs.h"
#include "support/temp_dir.h"

namespace lumerith::testing {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Constructs the application object (the start sequence).
    void start();
    // The window's insides, read-only; and what a test stands in for (the
    // search worker, a finished search, a closed settings window).
    FileSearchAppTestView view() const { return FileSearchAppTestView(*app); }
    FileSearchAppStandIns stand_in() const { return FileSearchAppStandIns(*app); }
    // Pumps events until the search is over and the queue is drained, or the
    // deadline has passed; returns whether it got there.
    bool wait_until_idle(std::chrono::milliseconds deadline = std::chrono::seconds(20));
    // Pumps events until the running search's files are collected and the
    // window shows it searching them; returns whether it got there.
    bool wait_until_collected(std::chrono::milliseconds deadline = std::chrono::seconds(20));
    // Starts a search in the session (not through the window) whose messages
    // the test puts on the queue itself; it runs until its done item is taken.
    void start_posted_search();
    // A posted search that runs, or none: the state the window's refusals see.
    void hold_search_running(bool running);
    void pump_events();

    void set_folder(int index, const std::string& text);
    void set_keyword(const std::string& text);
    // The stored settings file and history, parsed ("null" when absent).
    std::string config_json() const;
    std::string history_json() const;
    std::vector<std::string> history_items() const;
    // The rows the table shows, one text per row: "no|filename|location|unit|file".
    std::vector<std::string> table_lines() const;

    TempDir data;   // APPDATA and HOME
    TempDir files;  // documents to search
    ScriptedDialogs dialogs;
    FakeShell shell;
    std::unique_ptr<QMainWindow> root;
    std::unique_ptr<FileSearchApp> app;
};

// A red PNG of w x h pixels in `dir`; returns its path.
std::string write_png(const TempDir& dir, const std::string& name, int w, int h);
// Writes config.json into the data folder `data` (keys in name order).
void write_config(const TempDir& data, const nlohmann::json& config);

// Runs the window as the program does, starts a search for "alpha" in
// `folder`, presses "終了" while it runs, and reports on standard output how
// the search ended; returns what the program would. Run by
// `--close-during-search=FOLDER` in a process of its own.
int close_during_search(const std::string& folder);

ResultRow make_row(long long no, const std::string& path, const std::string& location = "行1", long long unit = 1,
                   long long file = 1, const std::string& preview = "p");

}  // namespace lumerith::testing
