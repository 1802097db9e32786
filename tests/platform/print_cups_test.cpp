// The Linux shell's print action end to end: a CUPS scheduler of the test's
// own (its own configuration folder, a local socket, printers whose device is a
// file) takes the jobs that Shell::print hands to lp, and its refusals come back
// as failures with lp's own words. Skipped where cupsd cannot start, unless
// LUMERITH_REQUIRE_CUPS is set (CI sets it), which turns the skip into a failure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/shell.h"
#include "support/process.h"
#include "support/temp_dir.h"

// POSIX leaves this declaration to the program; it is passed on so that cupsd inherits the test's
// environment.
extern char** environ;

namespace lumerith::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A printer that takes PDF and whatever CUPS's filters turn into PDF (plain
// text among them), and writes it to its device file.
constexpr const char* PDF_PRINTER_PPD = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "LUMTEST.PPD"
*Manufacturer: "Lumerith"
*Product: "(Test file printer)"
*ModelName: "Lumerith test file printer"
*ShortNickName: "Test file printer"
*NickName: "Lumerith test file printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*cupsVersion: 2.4
*cupsFilter2: "application/vnd.cups-pdf application/pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
)PPD";

// Owns one private cupsd process and the folder it works in. start() must succeed before
// add_printer() is called, because it fills in the output folder and the PPD path and points the
// CUPS tools at this scheduler through CUPS_SERVER. The destructor undoes both the process and the
// variable.
class Scheduler {
public:
    // Empty when the scheduler is up; otherwise why it is not.
    std::string start() {
        if (!fs::exists("/usr/sbin/cupsd")) return "/usr/sbin/cupsd is not installed (package cups-daemon)";
        // The filters and the file backend run as an unprivileged user.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        // Made before the configuration is written, since that names these folders.
        for (const char* sub : {"spool", "cache", "state", "log", "root/ppd"}) dir.mkdir(sub);
        out_dir = dir.mkdir("out");
        const std::string tmp = dir.mkdir("tmp");
        // The print data is written here by the unprivileged backend, so it needs write access for
        // everyone.
        fs::permissions(out_dir, fs::perms::all);
        fs::permissions(tmp, fs::perms::all);
        // A socket inside the test's folder keeps this scheduler apart from one that the machine
        // may already run.
        socket = dir.str() + "/cups.sock";
        const std::string d = dir.str();
        // No login and an open policy, so that lpadmin and lp work without asking for a password.
        dir.create("root/cupsd.conf", "Listen " + socket +
                                          "\nLogLevel info\nWebInterface No\nBrowsing No\n"
                                          "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n"
                                          "</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                          "  </Limit>\n</Policy>\n");
        // Spool, cache, state and logs all stay inside the test's folder. FileDevice is needed
        // because CUPS otherwise refuses printers with a file: address, which add_printer uses.
        dir.create("root/cups-files.conf", "ServerRoot " + d + "/root\nRequestRoot " + d + "/spool\nCacheDir " + d +
                                               "/cache\nStateDir " + d + "/state\nTempDir " + tmp + "\nErrorLog " + d +
                                               "/log/error_log\nAccessLog " + d + "/log/access_log\nPageLog " + d +
                                               "/log/page_log\nPrintcap " + d + "/printcap\nFileDevice Yes\n");
        ppd = dir.create("printer.ppd", PDF_PRINTER_PPD);

        const std::string conf = d + "/root/cupsd.conf";
        const std::string files = d + "/root/cups-files.conf";
        // The -f option keeps cupsd in the foreground, so the spawned pid is the scheduler itself
        // and can be signalled and waited for. The array points into conf and files, which must
        // live until the spawn.
        const char* argv[] = {"/usr/sbin/cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = d + "/log/cupsd.out";
        // Standard output goes to the log first and standard error is then copied from it; in the
        // other order, errors would go to the test's own output.
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            // posix_spawn reports failure by its return value and may leave pid undefined; -1
            // tells the destructor that there is nothing to stop.
            pid = -1;
            return "cupsd could not be started";
        }
        ::setenv("CUPS_SERVER", socket.c_str(), 1);
        // A spawned process isn't yet listening, so lpstat asks every 50 ms, for up to 15 seconds,
        // until the scheduler answers.
        for (auto end = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < end;) {
            if (run_process({"lpstat", "-r"}).out.find("scheduler is running") != std::string::npos) return {};
            std::this_thread::sleep_for(50ms);
        }
        // The captured output goes into the reason, since cupsd reports a bad configuration there.
        // The process may still be running; the destructor stops it.
        return "cupsd did not answer on " + socket + ": " + read_file(log);
    }
    // The log may not exist yet if the scheduler failed early, and this is called while another
    // failure is being reported.
    std::string error_log() const {
        const std::string path = dir.str() + "/log/error_log";
        return fs::exists(path) ? read_file(path) : std::string();
    }
    // Adds a printer whose device is the file `name` in the output folder.
    std::string add_printer(const std::string& name) {
        // After -p, -E enables the printer and lets it accept jobs; placed before -p it would ask
        // for encryption instead. The output path is absolute, so the address gets the three
        // slashes of a file URL.
        const ProcessResult r =
            run_process({"lpadmin", "-p", name, "-E", "-v", "file://" + out_dir + "/" + name + ".out", "-P", ppd});
        return r.exit_code == 0 ? std::string() : r.err;
    }
    ~Scheduler() {
        // The guard matters: kill with pid -1 would signal every process that the user may signal.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            // Waiting here ensures that cupsd is gone before dir, a member, is destroyed after
            // this body.
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        ::unsetenv("CUPS_SERVER");
    }

    TempDir dir;
    std::string socket, out_dir, ppd;
    pid_t pid = -1;
};

// One scheduler serves the whole suite, because starting it is slow. A problem during the start is
// kept as text and reported by each test's SetUp.
class CupsPrintTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scheduler = new Scheduler;
        problem = scheduler->start();
        // The first problem stops further setup, so the text names the original cause.
        for (const char* printer : {"text_out", "pdf_out"}) {
            if (problem.empty()) problem = scheduler->add_printer(printer);
        }
    }
    static void TearDownTestSuite() {
        delete scheduler;
        scheduler = nullptr;
    }
    void SetUp() override {
        // A failure or skip raised in SetUp keeps the test body from running, so the bodies may
        // rely on both printers.
        if (problem.empty()) return;
        if (std::getenv("LUMERITH_REQUIRE_CUPS")) FAIL() << "CUPS is required here but: " << problem;
        GTEST_SKIP() << "no CUPS scheduler for this test: " << problem;
    }
    // The variable belongs to the process, so the next test would otherwise inherit this one's
    // printer.
    void TearDown() override { ::unsetenv("LPDEST"); }

    // The device file of `printer` once its job has been written, or "".
    static std::string wait_for_output(const std::string& printer) {
        const std::string path = scheduler->out_dir + "/" + printer + ".out";
        // The size seen in the previous round. With sizes 0, 4096, 9000, 9000 the file is returned
        // on the fourth look.
        std::uintmax_t last = 0;
        for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
            std::error_code ec;
            const std::uintmax_t size = fs::file_size(path, ec);
            // Written and no longer growing.
            if (!ec && size > 0 && size == last) return read_file(path);
            // A missing file resets the size, so two equal readings must follow each other.
            last = ec ? 0 : size;
            std::this_thread::sleep_for(200ms);
        }
        // After 60 seconds the empty text makes the caller's check fail instead of hanging the
        // run.
        return {};
    }

    // Static, because each test gets its own fixture object while the scheduler must outlast them
    // all.
    static inline Scheduler* scheduler = nullptr;
    static inline std::string problem;
    TempDir docs;
};

TEST_F(CupsPrintTest, PdfAndTextFilesReachThePrinter) {
    const auto shell = make_system_shell();
    // The name has a space and Japanese characters, so it also tests that the path reaches lp as
    // one argument.
    const std::string text = docs.create("見積 memo.txt", "Lumerith print test\n");
    const std::string pdf = docs.create("-report.pdf", read_file(LUMERITH_TEST_DATA_DIR "/real_ja.pdf"));
    ::setenv("LPDEST", "text_out", 1);
    shell->print(text);
    ::setenv("LPDEST", "pdf_out", 1);
    shell->print(pdf);  // a name starting with "-" is no option to lp
    // The text file must arrive as PDF too, which shows that the filters ran and the file wasn't
    // copied as it was.
    EXPECT_THAT(wait_for_output("text_out"), ::testing::StartsWith("%PDF-")) << scheduler->error_log();
    EXPECT_THAT(wait_for_output("pdf_out"), ::testing::StartsWith("%PDF-")) << scheduler->error_log();
}

TEST_F(CupsPrintTest, RefusalsCarryLpsOwnWords) {
    const auto shell = make_system_shell();
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end. The 13 bytes are 5 escapes, 7 characters and the literal's closing zero.
    const std::string binary = docs.create("data.pdf.bin", std::string("\x00\x01\x02\xff\xfe binary", 13));
    ::setenv("LPDEST", "pdf_out", 1);
    try {
        shell->print(binary);
        // Non-fatal, so the second refusal is still tested.
        ADD_FAILURE() << "an unsupported type was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("Unsupported document-format"));
    }
    ::setenv("LPDEST", "no_such_printer", 1);
    try {
        shell->print(docs.create("a.txt", "x\n"));
        ADD_FAILURE() << "a missing printer was accepted";
    } catch (const std::runtime_error& e) {
        // The prefix shows that the message is lp's own error output.
        EXPECT_THAT(e.what(), ::testing::HasSubstr("lp: "));
        EXPECT_THAT(e.what(), ::testing::HasSubstr("does not exist"));
    }
}

}  // namespace
}  // namespace lumerith::testing
