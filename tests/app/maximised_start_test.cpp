// The program as users start it: under a real X server with a window manager
// (Xvfb and openbox at 1366x768), several times with a display text that,
// with a 200x120 image beside it, makes the window's minimum wider than its
// 1100-pixel normal width. Each start must end maximised and on the screen;
// the maximise request once got lost in a race with the first show, leaving
// the window 1124x800 with its bottom bar below the screen. Skipped where
// Xvfb or openbox is missing, unless LUMERITH_REQUIRE_X11 is set (CI sets it),
// which turns the skip into a failure.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/process.h"
#include "support/temp_dir.h"
#include "window_fixture.h"

extern char** environ;

namespace lumerith::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int SCREEN_W = 1366, SCREEN_H = 768;

// A child process, ended (SIGTERM, then SIGKILL) and reaped with this object.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    // Starts argv with `env` (nullptr: this process's environment), stdout and
    // stderr to `log`; `keep_fd` stays open in the child under its own number.
    bool start(const std::vector<std::string>& argv, const std::string& log, char* const* env = nullptr,
               int keep_fd = -1) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // Clears close-on-exec on the inherited descriptor.
        if (keep_fd >= 0) posix_spawn_file_actions_adddup2(&actions, keep_fd, keep_fd);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env ? env : environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) pid_ = -1;
        return rc == 0;
    }
    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        return true;
    }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (auto end = Clock::now() + 3s; Clock::now() < end;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

bool installed(const char* program) { return fs::exists(program); }

// An X server of the test's own with openbox managing it.
class Desktop {
public:
    // Empty when the desktop is up; otherwise why it is not.
    std::string start() {
        for (const char* p : {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/xprop", "/usr/bin/xwininfo"}) {
            if (!installed(p)) return std::string(p) + " is not installed (scripts/install-deps.sh)";
        }
        // The server picks a free display and writes its number to the pipe.
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return "pipe";
        const std::string log = dir.str() + "/desktop.log";
        const bool started =
            xvfb.start({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                        std::to_string(SCREEN_W) + "x" + std::to_string(SCREEN_H) + "x24", "-nolisten", "tcp"},
                       log, nullptr, fds[1]);
        ::close(fds[1]);
        std::string number;
        if (started) {
            pollfd p{fds[0], POLLIN, 0};
            char c = 0;
            while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        }
        ::close(fds[0]);
        if (number.empty()) return "Xvfb did not start: " + read_file(log);
        display = ":" + number;
        env_home = "HOME=" + dir.str();
        std::string display_var = "DISPLAY=" + display;
        std::vector<std::string> wm_env = {display_var, env_home, "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        for (std::string& e : wm_env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::vector<std::string> openbox{"/usr/bin/openbox", "--sm-disable"};
        if (!wm.start(openbox, log, envp.data())) return "openbox could not be started";
        // Managing once it has announced itself on the root window. On a busy
        // machine openbox may find the new server not yet answering and leave:
        // it is started again while the server runs.
        for (auto end = Clock::now() + 10s; Clock::now() < end;) {
            const ProcessResult r =
                run_process({"/usr/bin/xprop", "-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"});
            if (r.out.find("window id #") != std::string::npos) return {};
            if (!xvfb.running()) break;
            if (!wm.running()) {
                std::this_thread::sleep_for(200ms);
                if (!wm.start(openbox, log, envp.data())) break;
                continue;
            }
            std::this_thread::sleep_for(50ms);
        }
        return "openbox did not take the display: " + read_file(log);
    }

    TempDir dir;
    std::string display;
    std::string env_home;
    // Stopped in reverse order: the window manager, then the server.
    Child xvfb;
    Child wm;
};

struct Seen {
    std::string window;  // X window id of the program's window
    bool viewable = false;
    bool maximised = false;
    int x = 0, y = 0, width = 0, height = 0;  // the client area on the root window
    int frame_left = 0, frame_right = 0, frame_top = 0, frame_bottom = 0;
    bool operator==(const Seen&) const = default;
    std::string text() const {
        std::ostringstream s;
        s << (maximised ? "maximised " : "not maximised ") << width << "x" << height << "+" << x << "+" << y
          << " frame " << frame_left << "," << frame_right << "," << frame_top << "," << frame_bottom;
        return s.str();
    }
};

std::optional<int> number_after(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return std::nullopt;
    return std::stoi(text.substr(at + label.size()));
}

// The program's top-level window as the window manager has it now.
std::optional<Seen> look(const std::string& display) {
    const ProcessResult list = run_process({"/usr/bin/xprop", "-display", display, "-root", "_NET_CLIENT_LIST"});
    std::smatch m;
    if (!std::regex_search(list.out, m, std::regex("window id # (0x[0-9a-f]+)"))) return std::nullopt;
    Seen s;
    s.window = m[1];
    const ProcessResult props =
        run_process({"/usr/bin/xprop", "-display", display, "-id", s.window, "_NET_WM_STATE", "_NET_FRAME_EXTENTS"});
    s.maximised = props.out.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
                  props.out.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
    if (std::regex_search(props.out, m, std::regex(R"(_NET_FRAME_EXTENTS\(CARDINAL\) = (\d+), (\d+), (\d+), (\d+))"))) {
        s.frame_left = std::stoi(m[1]), s.frame_right = std::stoi(m[2]);
        s.frame_top = std::stoi(m[3]), s.frame_bottom = std::stoi(m[4]);
    }
    const ProcessResult info = run_process({"/usr/bin/xwininfo", "-display", display, "-id", s.window});
    s.viewable = info.out.find("Map State: IsViewable") != std::string::npos;
    const auto x = number_after(info.out, "Absolute upper-left X:"),
               y = number_after(info.out, "Absolute upper-left Y:");
    const auto w = number_after(info.out, "Width:"), h = number_after(info.out, "Height:");
    if (!x || !y || !w || !h) return std::nullopt;
    s.x = *x, s.y = *y, s.width = *w, s.height = *h;
    return s;
}

class MaximisedStart : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        desktop = new Desktop;
        problem = desktop->start();
    }
    static void TearDownTestSuite() {
        delete desktop;
        desktop = nullptr;
    }
    void SetUp() override {
        if (problem.empty()) return;
        if (std::getenv("LUMERITH_REQUIRE_X11"))
            FAIL() << "an X server with a window manager is required here but: " << problem;
        GTEST_SKIP() << "no X server with a window manager for this test: " << problem;
    }

    // Starts the program over `data` in the Japanese locale and returns the
    // window once it has been on the screen unchanged for a while, or the
    // last look when the deadline passes first.
    std::optional<Seen> start_and_settle(const TempDir& data, std::string& log_text) {
        std::vector<std::string> vars = {"DISPLAY=" + desktop->display,
                                         "QT_QPA_PLATFORM=xcb",
                                         "APPDATA=" + data.str(),
                                         "HOME=" + data.str(),
                                         "LANG=ja_JP.UTF-8",
                                         "LC_ALL=ja_JP.UTF-8",
                                         "LANGUAGE=",
                                         "PATH=/usr/bin:/bin",
                                         "XDG_RUNTIME_DIR=" + data.str()};
        std::vector<char*> envp;
        for (std::string& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        const std::string log = data.str() + "/program.log";
        Child program;
        if (!program.start({LUMERITH_APP_BIN}, log, envp.data())) return std::nullopt;
        std::optional<Seen> last;
        auto stable_since = Clock::now();
        for (auto end = Clock::now() + 15s; Clock::now() < end && program.running();) {
            const std::optional<Seen> now = look(desktop->display);
            if (now != last) stable_since = Clock::now();
            last = now;
            // The window manager and the toolkit have had their say.
            if (now && now->viewable && Clock::now() - stable_since > 1200ms) break;
            std::this_thread::sleep_for(50ms);
        }
        program.stop();
        // The window gone before the next start looks for its own.
        for (auto end = Clock::now() + 3s; Clock::now() < end && look(desktop->display);)
            std::this_thread::sleep_for(20ms);
        log_text = read_file(log);
        return last;
    }

    static inline Desktop* desktop = nullptr;
    static inline std::string problem;
};

TEST_F(MaximisedStart, WideDisplayTextStillOpensMaximisedOnTheScreenEveryTime) {
    struct Case {
        const char* why;
        nlohmann::json display;
        int starts;
    };
    const std::vector<Case> cases = {
        {"two lines at size 20",
         {{"display_text", "総務部\n文書管理システムXYZ"},
          {"display_font_family", "Noto Serif CJK JP"},
          {"display_font_size", 20}},
         4},
        {"one long word at size 32",
         {{"display_text", "文書管理システムXYZ"},
          {"display_font_family", "Noto Sans CJK JP"},
          {"display_font_size", 32}},
         2},
    };
    for (const Case& c : cases) {
        TempDir data;
        nlohmann::json config = c.display;
        // The image column adds its width too, as in the report.
        config["image_path"] = write_png(data, "logo.png", 200, 120);
        data.create("Corvanta/FileSearchTool/config.json", config.dump(2));
        for (int i = 1; i <= c.starts; ++i) {
            SCOPED_TRACE(std::string(c.why) + ", start " + std::to_string(i));
            std::string log;
            const std::optional<Seen> seen = start_and_settle(data, log);
            ASSERT_TRUE(seen) << "no window came up\n" << log;
            std::cout << "[          ] " << c.why << ", start " << i << ": " << seen->text() << "\n";
            EXPECT_TRUE(seen->maximised) << seen->text() << "\n" << log;
            // The whole window with its frame on the screen: the bottom bar too.
            EXPECT_GE(seen->x - seen->frame_left, 0) << seen->text();
            EXPECT_GE(seen->y - seen->frame_top, 0) << seen->text();
            EXPECT_LE(seen->x + seen->width + seen->frame_right, SCREEN_W) << seen->text();
            EXPECT_LE(seen->y + seen->height + seen->frame_bottom, SCREEN_H) << seen->text();
            // Maximised means using the screen, not only saying so.
            EXPECT_GE(seen->width + seen->frame_left + seen->frame_right, SCREEN_W - 2) << seen->text();
            EXPECT_GE(seen->height + seen->frame_top + seen->frame_bottom, SCREEN_H - 2) << seen->text();
        }
    }
}

}  // namespace
}  // namespace lumerith::testing
