// The window tests need one QApplication for the whole run. They run offscreen;
// the data folder is pointed at a temporary folder by each test.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "screenshot.h"
#include "ui/qt_translations.h"
#include "window_fixture.h"
#include "window_metrics.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::string screenshot_folder;
    for (int i = 1; i < argc; ++i) {
        constexpr const char* FLAG = "--screenshots=";
        if (std::strncmp(argv[i], FLAG, std::strlen(FLAG)) == 0) screenshot_folder = argv[i] + std::strlen(FLAG);
    }
    bool metrics = false;
    for (int i = 1; i < argc; ++i) metrics = metrics || std::strcmp(argv[i], "--window-metrics") == 0;
    std::string close_during_search_in;
    for (int i = 1; i < argc; ++i) {
        constexpr const char* FLAG = "--close-during-search=";
        if (std::strncmp(argv[i], FLAG, std::strlen(FLAG)) == 0) close_during_search_in = argv[i] + std::strlen(FLAG);
    }
    QApplication app(argc, argv);
    // As the program does at start.
    lumerith::install_japanese_qt_translations();
    int rc = 0;
    if (!close_during_search_in.empty()) {
        rc = lumerith::testing::close_during_search(close_during_search_in);
    } else if (metrics) {
        rc = lumerith::testing::print_window_metrics();
    } else if (!screenshot_folder.empty()) {
        rc = lumerith::testing::write_screenshots(screenshot_folder);
    } else {
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
    }
    return rc;
}
