// The main window restored from maximised lies, frame included, inside the
// available area of its screen, wherever that screen is.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/process.h"
#include "support/temp_dir.h"
#include "ui/window_placement.h"
#include "window_fixture.h"

namespace lumerith::testing {
namespace {

TEST(FrameInside, MovesThenShrinksOnlyWhatDoesNotFit) {
    struct Case {
        const char* why;
        QRect frame, available, expected;
    };
    const QRect laptop(0, 0, 1366, 728);  // 1366x768 less a 40-pixel taskbar
    const Case cases[] = {
        {"inside already", {100, 50, 800, 600}, laptop, {100, 50, 800, 600}},
        {"restored 1100x768 at y 19, plus its frame", {-8, 19, 1116, 799}, laptop, {0, 0, 1116, 728}},
        {"past the right and bottom edges", {900, 500, 800, 400}, laptop, {566, 328, 800, 400}},
        {"larger than the screen both ways", {-20, -30, 2000, 1200}, laptop, {0, 0, 1366, 728}},
        {"a second screen right of the first", {1300, 10, 1100, 800}, {1366, 0, 1920, 1040}, {1366, 10, 1100, 800}},
        {"a screen left of and above the primary",
         {-100, -1200, 1300, 900},
         {-1280, -1024, 1280, 984},
         {-1280, -1024, 1280, 900}},
        {"a taskbar on the left", {0, 0, 1000, 700}, {60, 0, 1306, 768}, {60, 0, 1000, 700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QRect got = frame_inside(c.frame, c.available);
        EXPECT_EQ(got, c.expected);
        EXPECT_TRUE(c.available.contains(got));
    }
}

// Two screens side by side: a laptop's and a full HD one to its right. The
// windows are tested in a process of their own that has them.
constexpr const char* SCREENS_JSON = R"({"screens": [
  {"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
  {"name": "fullhd", "x": 1366, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
]})";
constexpr const char* ON_TWO_SCREENS = "LUMERITH_TEST_ON_TWO_SCREENS";

class WindowPlacementTest : public WindowTest {};

void pump_for(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

std::string text_of(const QRect& r) {
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
           std::to_string(r.y());
}

TEST(WindowPlacement, RestoredWindowLiesInsideTheScreenOnEitherScreen) {
    if (std::getenv(ON_TWO_SCREENS)) GTEST_SKIP() << "run inside the process with two screens";
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const std::string two_screens = std::string(ON_TWO_SCREENS) + "=1";
#ifdef _WIN32
    // The platform's arguments are split at colons, so no drive can be named:
    // the file lies in the folder the child starts in, named from there.
    const std::string config_arg = "lumerith-screens-" + std::to_string(QCoreApplication::applicationPid()) + ".json";
    std::ofstream(config_arg, std::ios::binary) << SCREENS_JSON;
    struct RemoveAfter {
        std::string path;
        ~RemoveAfter() {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    } remove_after{config_arg};
#else
    TempDir dir;
    const std::string config_arg = dir.create("screens.json", SCREENS_JSON);
#endif
    const std::string platform = "QT_QPA_PLATFORM=offscreen:configfile=" + config_arg;
#ifdef _WIN32
    const ProcessResult run = run_process({self, "--gtest_filter=WindowPlacementTest.*"}, {two_screens, platform});
#else
    const ProcessResult run =
        run_process({"/usr/bin/env", two_screens, platform, self, "--gtest_filter=WindowPlacementTest.*"});
#endif
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out << run.err;
}

TEST_F(WindowPlacementTest, RestoredWindowWithItsFrameLiesInsideTheAvailableArea) {
    if (!std::getenv(ON_TWO_SCREENS)) GTEST_SKIP() << "runs in a process of its own with two screens";
    const QList<QScreen*> screens = QApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    start();
    root->setWindowState(Qt::WindowNoState);
    root->show();
    pump_for(700);
    struct Case {
        const char* why;
        QRect normal;  // relative to the screen's available area
    };
    // Normal geometries that the platform restores, frame included, partly
    // past the screen: 1100 x the screen's height at y = 19 (as on a laptop),
    // and one past the right edge.
    for (QScreen* screen : screens) {
        const QRect available = screen->availableGeometry();
        for (const Case& c : {Case{"as high as the screen, below its top", {40, 19, 1100, available.height()}},
                              Case{"past the right edge", {available.width() - 700, 100, 1100, 600}}}) {
            SCOPED_TRACE(screen->name().toStdString() + ": " + c.why);
            root->setGeometry(c.normal.translated(available.topLeft()));
            pump_for(50);
            ASSERT_EQ(root->screen(), screen);
            ASSERT_NE(root->frameGeometry(), root->geometry()) << "the platform draws no frame: nothing is tested";
            // A window the user puts partly off the screen is left there.
            EXPECT_FALSE(available.contains(root->frameGeometry()));
            root->setWindowState(Qt::WindowMaximized);
            pump_for(50);
            ASSERT_TRUE(root->windowState() & Qt::WindowMaximized);

            root->setWindowState(Qt::WindowNoState);
            pump_for(700);
            ASSERT_FALSE(root->windowState() & Qt::WindowMaximized);
            EXPECT_TRUE(available.contains(root->frameGeometry()))
                << text_of(root->frameGeometry()) << " on " << text_of(available);
            EXPECT_EQ(root->screen(), screen);
        }
    }
}

}  // namespace
}  // namespace lumerith::testing
