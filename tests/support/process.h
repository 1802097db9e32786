// Runs a program from an argument vector and captures what it prints.
#pragma once

#include <string>
#include <vector>

namespace lumerith::testing {

struct ProcessResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

ProcessResult run_process(const std::vector<std::string>& argv);

// The same under resource limits set in the child before it starts the
// program (Linux: setrlimit between fork and exec); 0 leaves a limit as it is.
struct ProcessLimits {
    unsigned long long address_space_bytes = 0;  // RLIMIT_AS
    unsigned long long open_files = 0;           // RLIMIT_NOFILE
};
ProcessResult run_limited_process(const std::vector<std::string>& argv, const ProcessLimits& limits);

#ifdef _WIN32
// The same with this process's environment changed for the child only:
// "NAME=VALUE" sets NAME, a bare "NAME" removes it. (Linux tests use env(1).)
ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env_changes);
#endif

// The threads this process runs at this moment.
int thread_count();

}  // namespace lumerith::testing

namespace lumerith::testing {

class TempDir;

// A copy of the executable `exe` inside `dir` that any user can run, for tests
// that run code as another user: the build folder may sit where that user
// cannot reach (a clone under /root, say).
std::string copy_runnable_by_anyone(const std::string& exe, const TempDir& dir);

}  // namespace lumerith::testing
