// xdg-open and lp are started with an argument vector (never a shell string)
// and waited for: a launcher that cannot start or exits non-zero is a refusal
// described by one line of what it wrote to its error stream.
#include "platform/shell.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "platform/shell_linux.h"
#include "text/text.h"

extern char** environ;

namespace lumerith {

namespace {

// A launcher that hands the file to a long-running program without forking
// (some desktop set-ups do) would otherwise block the window; after this long
// the request counts as accepted and the shell's reaper takes the launcher over.
constexpr auto LAUNCH_WAIT = std::chrono::seconds(5);
// What is kept of the launcher's error stream: enough for its last lines.
constexpr std::size_t MAX_ERROR_TEXT = 64 * 1024;
// The longest description of a refusal, in characters.
constexpr std::size_t MAX_ERROR_LINE = 200;

struct Fd {
    int fd = -1;

    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd = std::exchange(o.fd, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    void reset() noexcept {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Paths reach the tools absolute, so that a file name beginning with "-" is
// never read as an option and a relative path means the same as it does here.
std::string absolute_path(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(fs_path(path), ec);
    if (ec) return path;
    const auto u8 = abs.u8string();
    return std::string(u8.begin(), u8.end());
}

void read_available(int fd, std::string& out, bool& eof) {
    char buf[1024];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            // The last lines matter: keep the tail.
            out.append(buf, static_cast<std::size_t>(n));
            if (out.size() > 2 * MAX_ERROR_TEXT) out.erase(0, out.size() - MAX_ERROR_TEXT);
            continue;
        }
        if (n == 0) eof = true;
        if (n < 0 && errno == EINTR) continue;
        return;  // EAGAIN: nothing more right now
    }
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Lines that a wrongly set locale makes the opener's helpers print (the shell,
// perl, locale itself): noise in front of or after the real error.
bool is_locale_noise(std::string_view line) {
    std::string lower(line);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("locale") != std::string::npos) return true;
    if (lower.find("are supported and installed on your system") != std::string::npos) return true;
    // perl's listing of the variables: LANGUAGE = (unset), LC_ALL = "ja_JP.UTF-8", LANG = ...
    for (std::string_view name : {"language", "lang", "lc_"}) {
        if (!starts_with(lower, name)) continue;
        std::size_t i = name.size();
        while (i < lower.size() && (std::isalpha(static_cast<unsigned char>(lower[i])) || lower[i] == '_')) ++i;
        while (i < lower.size() && lower[i] == ' ') ++i;
        if (i < lower.size() && lower[i] == '=') return true;
    }
    return false;
}

// One line of the error text as the user may see it: colour sequences are
// dropped, other control characters (tabs) become spaces, the ends trimmed.
std::string clean_line(std::string_view line) {
    std::string out;
    std::size_t pos = 0;
    while (pos < line.size()) {
        // Terminal colour sequences (ESC [ ... letter) go whole.
        if (line[pos] == '\x1b' && pos + 1 < line.size() && line[pos + 1] == '[') {
            pos += 2;
            while (pos < line.size() && !(line[pos] >= 0x40 && line[pos] <= 0x7E)) ++pos;
            ++pos;
            continue;
        }
        const char32_t cp = next_code_point(line, pos);
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
            out += ' ';
        } else {
            append_utf8(out, cp);
        }
    }
    return trim(out);
}

std::string opener_error_line(std::string_view tool, std::string_view err_text) {
    // The opener's own last line ("xdg-open: no method available for opening
    // ..."), else the last line of whatever it ran; never the list of the
    // browsers it tried, never locale warnings.
    const std::string text = drop_invalid_utf8(err_text);
    const std::string own_prefix = std::string(base_name(tool)) + ":";
    std::string own, any;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = clean_line(std::string_view(text).substr(start, end - start));
        if (!line.empty() && !is_locale_noise(line)) {
            any = line;
            if (starts_with(line, own_prefix)) own = line;
        }
        start = end + 1;
    }
    std::string line = own.empty() ? any : own;
    if (code_point_count(line) > MAX_ERROR_LINE) {
        line.resize(byte_offset_of(line, MAX_ERROR_LINE - 1));
        line = trim(line) + "\u2026";
    }
    return line;
}

std::string describe_exit(const std::string& tool, int status, const std::string& err_text) {
    std::string text = opener_error_line(tool, err_text);
    if (!text.empty()) return text;
    if (WIFSIGNALED(status)) return tool + " was ended by signal " + std::to_string(WTERMSIG(status));
    return tool + " exited with status " + std::to_string(WEXITSTATUS(status));
}

// Reads what is there without keeping it; true once the stream has ended.
bool drain(int fd) noexcept {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        return n == 0;  // else EAGAIN: nothing more right now
    }
}

// Launchers still running when the shell stops waiting for them. One thread
// of the shell's own keeps their error streams drained, so that none blocks on
// a full pipe or dies of a closed one (nor does a program it started with that
// stream), and reaps each as it ends, so that none is left a zombie. It sleeps
// in poll meanwhile, ends when none is left, and the next hand-over or the
// shell's end joins it: neither ever waits for a launcher.
class Reaper {
public:
    // Without the event the thread looks for new work between short waits.
    Reaper() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    Reaper(const Reaper&) = delete;
    Reaper& operator=(const Reaper&) = delete;
    ~Reaper() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            wake();
        }
        if (thread_.joinable()) thread_.join();
    }

    // Takes over the launcher `pid`, its pidfd (-1 without one) and the read
    // end of its error stream (non-blocking).
    void adopt(pid_t pid, Fd exited, Fd err) {
        std::lock_guard lock(mutex_);
        handed_.push_back({pid, std::move(exited), std::move(err), false});
        if (running_) {
            wake();
            return;
        }
        // A thread that found nothing left has ended its loop: joined at once.
        if (thread_.joinable()) thread_.join();
        try {
            thread_ = std::thread([this] { run(); });
            running_ = true;
        } catch (const std::system_error&) {
            // No thread to be had: the request was accepted all the same, and
            // the launcher is left to itself as the system allows.
            handed_.pop_back();
        }
    }

private:
    struct Launcher {
        pid_t pid;
        Fd exited;
        Fd err;
        bool reaped;
    };

    void wake() noexcept {
        const std::uint64_t one = 1;
        if (wake_.fd >= 0) (void)!::write(wake_.fd, &one, sizeof one);
    }

    void run() noexcept {
        try {
            drain_and_reap();
        } catch (...) {
            // Out of memory for the list: the launchers left are let go, their
            // error streams closed, and the next hand-over starts afresh.
            std::lock_guard lock(mutex_);
            running_ = false;
        }
    }

    void drain_and_reap() {
        std::vector<Launcher> live;
        std::vector<pollfd> fds;
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                for (Launcher& l : handed_) live.push_back(std::move(l));
                handed_.clear();
                if (stopping_ || live.empty()) {
                    running_ = false;
                    break;
                }
            }
            // A descriptor of -1 is left out of the poll. Without a pidfd
            // (a kernel before 5.3) the ends are looked for between short waits.
            bool short_waits = wake_.fd < 0;
            fds.assign(1, {wake_.fd, POLLIN, 0});
            for (const Launcher& l : live) {
                fds.push_back({l.reaped ? -1 : l.exited.fd, POLLIN, 0});
                fds.push_back({l.err.fd, POLLIN, 0});
                if (!l.reaped && l.exited.fd < 0) short_waits = true;
            }
            ::poll(fds.data(), fds.size(), short_waits ? 20 : -1);
            if (fds[0].revents != 0) {
                std::uint64_t count = 0;
                (void)!::read(wake_.fd, &count, sizeof count);
            }
            for (Launcher& l : live) {
                if (l.err.fd >= 0 && drain(l.err.fd)) l.err.reset();
                if (!l.reaped) reap(l);
            }
            std::erase_if(live, [](const Launcher& l) { return l.reaped && l.err.fd < 0; });
        }
        // The shell goes first: what has ended by now is reaped, the rest
        // outlives this process's wait for it.
        for (Launcher& l : live) {
            if (!l.reaped) reap(l);
        }
    }

    static void reap(Launcher& l) noexcept {
        int status = 0;
        pid_t done;
        do {
            done = ::waitpid(l.pid, &status, WNOHANG);
        } while (done < 0 && errno == EINTR);
        if (done == l.pid || (done < 0 && errno == ECHILD)) {
            l.reaped = true;
            l.exited.reset();
        }
    }

    std::mutex mutex_;
    std::vector<Launcher> handed_;  // taken over, not yet seen by the thread
    bool running_ = false;
    bool stopping_ = false;
    const Fd wake_;
    std::thread thread_;
};

void run_launcher(const std::vector<std::string>& argv, std::chrono::milliseconds launch_wait, Reaper& reaper) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error(argv[0] + ": " + std::strerror(errno));
    Fd read_end{pipe_fds[0]};
    Fd write_end{pipe_fds[1]};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, write_end.fd, 2);

    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error(argv[0] + ": " + std::strerror(rc));
    ::close(write_end.fd);
    write_end.fd = -1;
    ::fcntl(read_end.fd, F_SETFL, ::fcntl(read_end.fd, F_GETFL) | O_NONBLOCK);

    // Readable once the launcher has ended, so that one poll waits for its end
    // and its error text together. Without it (a kernel before 5.3) the end is
    // looked for between short waits on the error text.
    Fd exited{static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))};

    std::string err_text;
    bool eof = false;
    const auto deadline = std::chrono::steady_clock::now() + launch_wait;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (!eof) read_available(read_end.fd, err_text, eof);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
            throw std::runtime_error(describe_exit(argv[0], status, err_text));
        }
        if (done < 0 && errno != EINTR) throw std::runtime_error(argv[0] + ": " + std::strerror(errno));
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            reaper.adopt(pid, std::move(exited), std::move(read_end));
            return;
        }
        // A descriptor of -1 is left out of the poll.
        pollfd fds[2] = {{exited.fd, POLLIN, 0}, {eof ? -1 : read_end.fd, POLLIN, 0}};
        const auto wait = exited.fd >= 0 ? left : std::min(left, std::chrono::milliseconds(20));
        if (::poll(fds, 2, static_cast<int>(wait.count())) > 0 && fds[1].revents != 0)
            read_available(read_end.fd, err_text, eof);
    }
}

class LinuxShell final : public Shell {
public:
    explicit LinuxShell(std::chrono::milliseconds launch_wait) : launch_wait_(launch_wait) {}

    void open(const std::string& path) override { run({"xdg-open", absolute_path(path)}); }
    void print(const std::string& path) override { run({"lp", "--", absolute_path(path)}); }
    // The file managers that xdg-open reaches cannot be told which file to
    // select; the folder opens.
    void show_in_folder(const std::string& path) override {
        const std::filesystem::path folder = fs_path(absolute_path(path)).parent_path();
        const auto u8 = folder.u8string();
        run({"xdg-open", std::string(u8.begin(), u8.end())});
    }

private:
    void run(const std::vector<std::string>& argv) { run_launcher(argv, launch_wait_, reaper_); }

    std::chrono::milliseconds launch_wait_;
    Reaper reaper_;
};

}  // namespace

std::unique_ptr<Shell> make_system_shell() { return make_linux_shell(LAUNCH_WAIT); }

std::unique_ptr<Shell> make_linux_shell(std::chrono::milliseconds launch_wait) {
    return std::make_unique<LinuxShell>(launch_wait);
}

}  // namespace lumerith
