// The watermark image is drawn with Qt Gui, which needs one QGuiApplication
// for the whole run (offscreen: no display is needed).
// `--stamped-page=PATH` renders a stamped sample page instead (make screenshot);
// `--compare-pages A B` compares two PDFs' rendered pages (tests/windows/stamp_compare.sh).
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <string>

#include "page_compare.h"
#include "stamped_page_shot.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::string stamped_page;
    for (int i = 1; i < argc; ++i) {
        constexpr const char* FLAG = "--stamped-page=";
        if (std::strncmp(argv[i], FLAG, std::strlen(FLAG)) == 0) stamped_page = argv[i] + std::strlen(FLAG);
    }
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--compare-pages") == 0)
        return lumerith::testing::compare_pages(argv[2], argv[3], std::cout, {}, argc == 5 ? argv[4] : "");
    QGuiApplication app(argc, argv);
    if (!stamped_page.empty()) return lumerith::testing::write_stamped_page(stamped_page);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
