// Printing a batch of files through the shell's print action, and logging the
// batch: the one loop of the print commands and of the overlay commands that
// print their copies.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace lumerith {

class Shell;

// The error-stream text of a file that is gone: "ファイルが存在しません: {path}".
inline constexpr const char* MSG_FILE_MISSING_PREFIX = "ファイルが存在しません: ";

// Asks the shell to print one file and returns once it has accepted the
// request. Throws std::runtime_error (MSG_FILE_MISSING_PREFIX + path) when
// nothing exists at `path`, or the shell's refusal.
void print_file(Shell& shell, const std::string& path);

// What a batch writes into the print log besides its paths.
struct PrintLogBatch {
    // The log's path. Asked for after the printing and outside the log's
    // failure handling: a data folder that cannot be made is no failure of
    // the log, and ends the command.
    std::function<std::string()> log_path;
    std::string mode;     // print_modes (print_log.h)
    std::string keyword;  // the keyword text of the last search started
};

// Appends one record per path, all with the time taken once. No paths: no
// file is touched. A failure of the writing goes to the error stream only.
void log_print_history(std::span<const std::string> paths, const PrintLogBatch& log);

// Prints each path in order; a failure goes to the error stream, the path to
// the returned list, and the batch goes on. Then logs every path, failed ones
// too: the log records what was asked.
std::vector<std::string> print_and_log(Shell& shell, std::span<const std::string> paths, const PrintLogBatch& log);

}  // namespace lumerith
