// The window tests need one QApplication for the whole run. They run offscreen;
// the data folder is pointed at a temporary folder by each test.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/file_search_app.h"
#include "ui/qt_translations.h"
#include "screenshot.h"
#include "window_metrics.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::string screenshot_path, settings_screenshot_path;
    for (int i = 1; i < argc; ++i) {
        constexpr const char* FLAG = "--screenshot=";
        constexpr const char* SETTINGS_FLAG = "--settings-screenshot=";
        if (std::strncmp(argv[i], FLAG, std::strlen(FLAG)) == 0) screenshot_path = argv[i] + std::strlen(FLAG);
        if (std::strncmp(argv[i], SETTINGS_FLAG, std::strlen(SETTINGS_FLAG)) == 0)
            settings_screenshot_path = argv[i] + std::strlen(SETTINGS_FLAG);
    }
    bool metrics = false;
    for (int i = 1; i < argc; ++i) metrics = metrics || std::strcmp(argv[i], "--window-metrics") == 0;
    QApplication app(argc, argv);
    // As the program does at start.
    lumerith::install_japanese_qt_translations();
    int rc = 0;
    if (metrics) {
        rc = lumerith::testing::print_window_metrics();
    } else if (!screenshot_path.empty() || !settings_screenshot_path.empty()) {
        if (!screenshot_path.empty()) rc |= lumerith::testing::write_screenshot(screenshot_path);
        if (!settings_screenshot_path.empty())
            rc |= lumerith::testing::write_settings_screenshot(settings_screenshot_path);
    } else {
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
    }
    // As in the program: a search thread still running ends with the process.
    if (lumerith::SearchSession::running_threads() > 0) {
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    return rc;
}
