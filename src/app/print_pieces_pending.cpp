// Stand-ins for the printing pieces, with the signatures the printing
// commands will bring; removed when they land.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/file_search_app.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/report.h"
#include "platform/shell.h"
#include "storage/config.h"

namespace lumerith {

// Reduces rows to existing paths, sends one file to the shell's print action, and appends a batch
// to the print history. A missing file is silently dropped while collecting but throws when
// printing, so a caller of _print_file has to be ready for the exception; one thrown while logging
// is caught here and reported.
std::vector<std::string> FileSearchApp::_collect_paths_from_items(const std::vector<ResultRow>& items) {
    std::vector<std::string> out;
    for (const ResultRow& row : items) {
        std::error_code ec;
        // With the error code, a path that cannot be checked is skipped instead of throwing.
        if (row.path.empty() || !std::filesystem::exists(fs_path(row.path), ec)) continue;
        // Rows A, B, A give A, B: the first place is kept.
        if (std::find(out.begin(), out.end(), row.path) == out.end()) out.push_back(row.path);
    }
    return out;
}

void FileSearchApp::_print_file(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(fs_path(path), ec)) throw std::runtime_error("ファイルが存在しません: " + path);
    shell_.print(path);
}

void FileSearchApp::_log_print_history(const std::vector<std::string>& paths, const std::string& mode) {
    if (paths.empty()) return;
    const std::string log = join_native(get_appdata_dir(), "print_history.csv");
    try {
        std::ofstream out(fs_path(log), std::ios::binary | std::ios::app);
        // Read once, so that every line of a batch carries the same time.
        const std::string when = local_time_now();
        for (const std::string& p : paths) out << when << "," << mode << "," << last_keyword << "," << p << "\r\n";
    } catch (const std::exception& e) {
        report_failure("writing the print log", e);
    }
}

}  // namespace lumerith
