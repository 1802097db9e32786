// The Linux shell starts xdg-open and lp with an argument vector and turns a
// refusal into a failure carrying the tool's own error text. Fake tools on
// PATH stand in for the real ones.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell.h"
#include "platform/shell_linux.h"
#include "support/temp_dir.h"

namespace lumerith::testing {
namespace {

// The threads of this process.
int thread_count() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
        ::closedir(d);
    }
    return n;
}

// Whether the process is gone, reaped: a zombie still answers kill(pid, 0).
bool reaped(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

bool all_reaped_within(const std::vector<pid_t>& pids, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        bool all = true;
        for (pid_t p : pids) all = all && reaped(p);
        if (all) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        saved_path_ = path ? path : "";
        ::setenv("PATH", (bin.str() + ":/usr/bin:/bin").c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", saved_path_.c_str(), 1); }

    // A tool that writes its arguments, one a line, to args.txt.
    void fake_tool(const std::string& name, const std::string& body) {
        const std::string path = bin.create(
            name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + bin.str() + "/args.txt\n" + body);
        ::chmod(path.c_str(), 0755);
    }
    std::string args() const { return read_file(bin.str() + "/args.txt"); }
    // The process ids that the tools wrote to pids.txt with `echo $$`.
    std::vector<pid_t> pids() const {
        std::istringstream in(read_file(bin.str() + "/pids.txt"));
        std::vector<pid_t> out;
        for (pid_t p; in >> p;) out.push_back(p);
        return out;
    }

    TempDir bin;
    std::unique_ptr<Shell> shell = make_system_shell();

private:
    std::string saved_path_;
};

TEST_F(ShellTest, OpenAndPrintHandTheAbsolutePathToTheirTools) {
    fake_tool("xdg-open", "exit 0\n");
    fake_tool("lp", "exit 0\n");
    shell->open("/tmp/a file; with 'quotes'.pdf");
    EXPECT_EQ(args(), "/tmp/a file; with 'quotes'.pdf\n");
    shell->print("/tmp/x.pdf");
    EXPECT_EQ(args(), "--\n/tmp/x.pdf\n");
    // A relative name that looks like an option reaches the tool as a path.
    shell->open("-h.pdf");
    const std::string got = args();
    EXPECT_EQ(got.front(), '/');
    EXPECT_NE(got.find("/-h.pdf\n"), std::string::npos);
}

TEST_F(ShellTest, ShowInFolderOpensTheFolderThatHoldsTheFile) {
    fake_tool("xdg-open", "exit 0\n");
    shell->show_in_folder("/tmp/a folder/見積書.pdf");
    EXPECT_EQ(args(), "/tmp/a folder\n");
    fake_tool("xdg-open", "echo 'xdg-open: no method available' >&2\nexit 3\n");
    EXPECT_THROW(shell->show_in_folder("/tmp/x.pdf"), std::runtime_error);
}

TEST_F(ShellTest, RefusalCarriesTheToolsErrorText) {
    fake_tool("xdg-open", "echo 'xdg-open: no method available for opening' >&2\nexit 3\n");
    fake_tool("lp", "exit 4\n");
    try {
        shell->open("/tmp/a.pdf");
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "xdg-open: no method available for opening");
    }
    try {
        shell->print("/tmp/a.pdf");
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "lp exited with status 4");
    }
}

// The launcher's end counts, not the end of its error stream: a program it
// left running in the background may hold that stream open for long.
TEST_F(ShellTest, LauncherThatEndsWhileItsHelperHoldsTheErrorStreamIsHeardAtOnce) {
    fake_tool("xdg-open", "sleep 8 &\necho 'xdg-open: no method available' >&2\nexit 3\n");
    try {
        shell->open("/tmp/a.pdf");
        FAIL() << "taken as accepted, as if the launcher still ran";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "xdg-open: no method available");
    }
}

// Launchers that run on after the shell stopped waiting: the request counts
// as accepted, each one's error stream is still drained (it writes more than a
// pipe holds after the wait), each is reaped when it ends, and one thread that
// the shell owns did it all.
TEST_F(ShellTest, LaunchersThatOutliveTheWaitAreDrainedAndReapedByOneOwnedThread) {
    const int threads_before = thread_count();
    auto quick = make_linux_shell(std::chrono::milliseconds(50));
    fake_tool("xdg-open", "echo $$ >> " + bin.str() + "/pids.txt\nsleep 0.5\nhead -c 300000 /dev/zero >&2\nexit 3\n");
    for (int i = 0; i < 10; ++i) EXPECT_NO_THROW(quick->open("/tmp/a.pdf"));
    EXPECT_LE(thread_count(), threads_before + 1);
    const std::vector<pid_t> launchers = pids();
    ASSERT_EQ(launchers.size(), 10u);
    EXPECT_TRUE(all_reaped_within(launchers, std::chrono::seconds(30))) << "a launcher blocked or was left a zombie";
    quick.reset();
    EXPECT_EQ(thread_count(), threads_before);
}

// The shell's end never waits for a launcher that is still running.
TEST_F(ShellTest, ShellEndsWhileItsLauncherRunsOn) {
    auto quick = make_linux_shell(std::chrono::milliseconds(50));
    fake_tool("xdg-open", "echo $$ >> " + bin.str() + "/pids.txt\nexec sleep 60\n");
    quick->open("/tmp/a.pdf");
    const std::vector<pid_t> launcher = pids();
    ASSERT_EQ(launcher.size(), 1u);
    quick.reset();
    EXPECT_EQ(::kill(launcher[0], 0), 0) << "the launcher ended before the shell";
    ::kill(launcher[0], SIGKILL);
    int status = 0;
    EXPECT_EQ(::waitpid(launcher[0], &status, 0), launcher[0]);
}

TEST_F(ShellTest, MissingToolIsAFailure) {
    ::setenv("PATH", bin.str().c_str(), 1);
    EXPECT_THROW(shell->open("/tmp/a.pdf"), std::runtime_error);
    EXPECT_THROW(shell->print("/tmp/a.pdf"), std::runtime_error);
}

// A failed open is one plain line: the opener's own last error, without the
// browsers it tried or the warnings of a locale that is not installed.
TEST_F(ShellTest, RefusalIsTheOpenersLastMeaningfulLine) {
    const std::string perl_locale_warnings =
        "echo 'perl: warning: Setting locale failed.' >&2\n"
        "printf 'perl: warning: Please check that your locale settings:\\n\\tLANGUAGE = (unset),\\n"
        "\\tLC_ALL = \"ja_JP.UTF-8\",\\n\\tLANG = \"ja_JP.UTF-8\"\\n    are supported and installed on your system.\\n"
        "perl: warning: Falling back to the standard locale (\"C\").\\n' >&2\n";
    const std::string browsers =
        "for b in www-browser links2 elinks links lynx w3m; do echo \"/usr/bin/xdg-open: 882: $b: not found\" >&2; "
        "done\n";
    const std::string long_name(300, 'x');
    struct Case {
        const char* name;
        std::string script;
        std::string want;
    };
    const Case cases[] = {
        {"browsers and locale warnings around the opener's own line",
         perl_locale_warnings + browsers + "echo \"xdg-open: no method available for opening '/tmp/a.pdf'\" >&2\n" +
             "echo '/usr/bin/xdg-open: 1: warning: setlocale: LC_ALL: cannot change locale (ja_JP.UTF-8)' >&2\n"
             "echo 'locale: Cannot set LC_CTYPE to default locale: No such file or directory' >&2\n",
         "xdg-open: no method available for opening '/tmp/a.pdf'"},
        {"no line of its own: the last line of what it ran",
         perl_locale_warnings +
             "printf '\\033[31mgio: file:///tmp/a.pdf: Failed to find default application\\033[0m\\t\\n\\n' >&2\n",
         "gio: file:///tmp/a.pdf: Failed to find default application"},
        {"nothing but locale warnings", perl_locale_warnings, "xdg-open exited with status 3"},
        {"a line of 300 characters", "echo 'xdg-open: " + long_name + "' >&2\n",
         "xdg-open: " + long_name.substr(0, 189) + "\u2026"},
        {"the error after 100,000 lines of noise",
         "i=0; while [ $i -lt 100000 ]; do echo \"noise line $i\"; i=$((i+1)); done >&2\n"
         "echo 'xdg-open: unexpected error' >&2\n",
         "xdg-open: unexpected error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_tool("xdg-open", c.script + "exit 3\n");
        try {
            shell->open("/tmp/a.pdf");
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.want);
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace lumerith::testing
