/*
 * Starts child processes and captures their output, and prepares a copy of an executable that
 * other users can run. run_limited_process forks by hand so that it can set resource limits in the
 * child before exec; run_process has none to set and spawns. Both point the child's stdin at
 * /dev/null and leave reading, closing the read ends and waiting to collect.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace lumerith::testing {

int thread_count() {
    int n = 0;
    // Linux lists one entry per thread here, the calling one included.
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

namespace {
// Reads both pipes to their end, then waits for the child.
ProcessResult collect(pid_t pid, int out_fd, int err_fd);
}  // namespace

ProcessResult run_limited_process(const std::vector<std::string>& argv, const ProcessLimits& limits) {
    int out_pipe[2], err_pipe[2];
    // Close-on-exec keeps the original pipe ends out of the started program; the copies that dup2
    // makes on 1 and 2 stay open.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    // Everything the child needs is made before the fork: between fork and
    // exec only async-signal-safe calls are made.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        const int null_fd = ::open("/dev/null", O_RDONLY);
        if (null_fd < 0 || ::dup2(null_fd, 0) < 0 || ::dup2(out_pipe[1], 1) < 0 || ::dup2(err_pipe[1], 2) < 0)
            _exit(127);
        // 0 leaves the inherited limit. Limits are set once the descriptors are in place, and they
        // survive exec.
        if (limits.address_space_bytes) {
            const rlimit r{limits.address_space_bytes, limits.address_space_bytes};
            if (::setrlimit(RLIMIT_AS, &r) != 0) _exit(127);
        }
        if (limits.open_files) {
            const rlimit r{limits.open_files, limits.open_files};
            if (::setrlimit(RLIMIT_NOFILE, &r) != 0) _exit(127);
        }
        ::execvp(args[0], args.data());
        // Reached when exec fails, so the caller sees exit code 127 and no exception. _exit skips
        // the exit handlers and the buffered output copied from the parent.
        _exit(127);
    }
    // With the write ends still open here, the pipes would never report their end and collect
    // would not return.
    close(out_pipe[1]);
    close(err_pipe[1]);
    return collect(pid, out_pipe[0], err_pipe[0]);
}

ProcessResult run_process(const std::vector<std::string>& argv) {
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    close(err_pipe[1]);
    // posix_spawnp returns the error number itself. With no child to collect from, the read ends
    // are closed here.
    if (rc != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    return collect(pid, out_pipe[0], err_pipe[0]);
}

namespace {
ProcessResult collect(pid_t pid, int out_fd, int err_fd) {
    ProcessResult result;
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_fds = 2;
    char buf[4096];
    while (open_fds > 0) {
        // Both pipes are watched together: a child blocked on a full stderr pipe would never
        // finish its stdout.
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // A pipe whose writer has gone may report POLLHUP alone; the read then returns 0 and
            // the pipe is closed.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                // poll ignores negative descriptors, so the other pipe can go on alone.
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and gives -1.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
}  // namespace

}  // namespace lumerith::testing

#include <filesystem>

#include "support/temp_dir.h"

namespace lumerith::testing {

std::string copy_runnable_by_anyone(const std::string& exe, const TempDir& dir) {
    namespace fs = std::filesystem;
    const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
    const fs::path bin = dir.path() / "bin";
    fs::create_directories(bin);
    // Another user needs execute permission on these directories to reach the copy, not just on
    // the copy itself.
    fs::permissions(dir.path(), open);
    fs::permissions(bin, open);
    const fs::path copy = bin / fs::path(exe).filename();
    fs::copy_file(exe, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, open);
    return copy.string();
}

}  // namespace lumerith::testing
