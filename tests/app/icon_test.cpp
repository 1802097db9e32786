// The window icon: drawn by the build in every size a desktop asks for, put
// where the program looks for it, and installed with a menu entry on Linux.
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMainWindow>

#include <filesystem>
#include <set>

#include "support/process.h"
#include "window_fixture.h"

namespace lumerith::testing {
namespace {

namespace fs = std::filesystem;

const fs::path BUILT_ICON = fs::path(LUMERITH_BINARY_DIR) / "search_text_icon.ico";

TEST(Icon, BuiltInEverySizeFrom16To256AsAPicture) {
    QImageReader reader(QString::fromStdString(BUILT_ICON.string()));
    ASSERT_TRUE(reader.canRead()) << BUILT_ICON;
    std::set<int> sizes;
    for (int i = 0; i < reader.imageCount(); ++i) {
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << i;
        EXPECT_EQ(image.width(), image.height());
        sizes.insert(image.width());
        // A shape on a transparent ground: the corner is clear, the lens's ring is not.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << image.width();
        EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() * 3 / 10)), 255) << image.width();
    }
    EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 128, 256}));
}

TEST(Icon, LiesInTheResourceFolderOfADevelopmentAndOfAPackagedRun) {
    // `make run` starts the program in the checkout; a packaged program looks beside itself.
    for (const fs::path& copy : {fs::path(LUMERITH_SOURCE_DIR) / "search_text_icon.ico",
                                 fs::path(LUMERITH_APP_BIN).parent_path() / "search_text_icon.ico"}) {
        ASSERT_TRUE(fs::exists(copy)) << copy;
        EXPECT_EQ(read_file(copy.string()), read_file(BUILT_ICON.string())) << copy;
    }
}

TEST_F(WindowTest, WindowStartedInTheCheckoutShowsTheIcon) {
    const auto saved = fs::current_path();
    fs::current_path(LUMERITH_SOURCE_DIR);
    start();
    fs::current_path(saved);
    const QIcon icon = root->windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.actualSize(QSize(256, 256)), QSize(256, 256));
    EXPECT_EQ(icon.actualSize(QSize(16, 16)), QSize(16, 16));
}

#ifndef _WIN32
// On Windows the installer puts the program and its Start menu entry in place
// (tests/windows/installer_test.sh).
TEST(Icon, InstalledBesideTheProgramAndAsTheMenuEntrysIcon) {
    TempDir prefix;
    const ProcessResult run = run_process({"cmake", "--install", LUMERITH_BINARY_DIR, "--prefix", prefix.str()});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    for (const char* file :
         {"bin/lumerith", "bin/lumerith-search", "bin/search_text_icon.ico",
          "share/icons/hicolor/16x16/apps/lumerith.png", "share/icons/hicolor/256x256/apps/lumerith.png"}) {
        EXPECT_TRUE(fs::exists(prefix.path() / file)) << file;
    }
    EXPECT_FALSE(
        QImage(QString::fromStdString((prefix.path() / "share/icons/hicolor/48x48/apps/lumerith.png").string()))
            .isNull());
    const std::string desktop = read_file((prefix.path() / "share/applications/lumerith.desktop").string());
    for (const char* line :
         {"[Desktop Entry]\n", "\nType=Application\n", "\nName=Lumerith\n", "\nExec=lumerith\n", "\nIcon=lumerith\n"}) {
        EXPECT_NE(desktop.find(line), std::string::npos) << line;
    }
}
#endif

}  // namespace
}  // namespace lumerith::testing
