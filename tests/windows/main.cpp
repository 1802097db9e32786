// The Windows tests' entry point. Besides GoogleTest it has two child modes
// (child.h): `--report-start OUT ARG` writes the folder of its executable and
// the argument ARG, as it reads them, to the file OUT (the tests of
// executable_dir and utf8_arguments start a copy of this executable from a
// folder with a Japanese name that way); `--stay` runs until it is ended (a
// live process for the stored-file tests); `--close-window TITLE SECONDS`
// waits for another program's window and closes it (zip_test.sh).
#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "child.h"
#include "platform/env.h"
#include "platform/utf16_win.h"
#include "win_support.h"

int main(int argc, char** argv) {
    // Plain "\n" line ends, so that CTest reads the list of tests as it does
    // on Linux.
    _setmode(_fileno(stdout), _O_BINARY);
    const std::vector<std::string> args = lumerith::utf8_arguments(argc, argv);
    if (args.size() == 4 && args[1] == lumerith::testing::REPORT_START_FLAG) {
        lumerith::testing::write_bytes(lumerith::to_wide(args[2]), lumerith::executable_dir() + "\n" + args[3]);
        return 0;
    }
    if (args.size() == 2 && args[1] == lumerith::testing::STAY_FLAG) {
        Sleep(INFINITE);
        return 0;
    }
    if (args.size() == 4 && args[1] == lumerith::testing::CLOSE_WINDOW_FLAG) {
        const std::wstring title = lumerith::to_wide(args[2]);
        for (int tenths = std::stoi(args[3]) * 10; tenths > 0; --tenths) {
            HWND window = FindWindowW(nullptr, title.c_str());
            if (window && IsWindowVisible(window)) {
                RECT r{};
                GetWindowRect(window, &r);
                std::printf("shown %ldx%ld maximised=%d\n", r.right - r.left, r.bottom - r.top,
                            IsZoomed(window) ? 1 : 0);
                PostMessageW(window, WM_CLOSE, 0, 0);
                return 0;
            }
            Sleep(100);
        }
        std::printf("no window titled %s\n", args[2].c_str());
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
