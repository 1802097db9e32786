/*
 * Sends files to the shell one at a time, then records the batch in the print log. A file that
 * fails is reported and returned to the caller, and the rest are still tried.
 */
#include "printing/print_batch.h"

#include <stdexcept>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/report.h"
#include "platform/shell.h"
#include "printing/print_log.h"

namespace lumerith {

void print_file(Shell& shell, const std::string& path) {
    // Checked before the shell is asked, so that a missing file gets this message.
    if (!file_exists(path)) throw std::runtime_error(MSG_FILE_MISSING_PREFIX + path);
    shell.print(path);
}

void log_print_history(std::span<const std::string> paths, const PrintLogBatch& log) {
    if (paths.empty()) return;
    const std::string log_path = log.log_path();
    try {
        append_print_log(log_path, paths, log.mode, log.keyword, local_time_now());
    } catch (...) {
        report_current_failure("writing the print log " + log_path);
    }
}

std::vector<std::string> print_and_log(Shell& shell, std::span<const std::string> paths, const PrintLogBatch& log) {
    std::vector<std::string> failed;
    for (const std::string& path : paths) {
        try {
            print_file(shell, path);
        } catch (...) {
            report_current_failure("printing " + path);
            failed.push_back(path);
        }
    }
    // Passes the whole batch, including paths that failed; an error while appending is reported
    // and leaves the returned list as it is.
    log_print_history(paths, log);
    return failed;
}

}  // namespace lumerith
