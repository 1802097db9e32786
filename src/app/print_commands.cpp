// The window side of printing: the files of the selected or of all listed
// rows are handed to the shell's print action one after another, and every
// batch is appended to the print log.
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "app/file_search_app.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/report.h"
#include "platform/shell.h"
#include "printing/print_log.h"
#include "storage/config.h"
#include "ui/dialogs.h"
#include "ui/print_texts.h"

namespace lumerith {

struct FileSearchApp::PrintBatchTexts {
    const char* no_rows;
    const char* no_valid_file;
    std::string (*question)(std::size_t count);
};

namespace {

std::string ask_selected(std::size_t count) { return std::to_string(count) + print_texts::ASK_SELECTED_SUFFIX; }

std::string ask_all(std::size_t count) {
    return print_texts::ASK_ALL_PREFIX + std::to_string(count) + print_texts::ASK_ALL_SUFFIX;
}

}  // namespace

std::vector<std::string> FileSearchApp::_collect_paths_from_items(const std::vector<ResultRow>& items) const {
    std::vector<std::string> paths;
    paths.reserve(items.size());
    for (const ResultRow& row : items) paths.push_back(row.path);
    return collect_existing_paths(paths);
}

void FileSearchApp::_print_file(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(fs_path(path), ec))
        throw std::runtime_error(print_texts::MSG_FILE_MISSING_PREFIX + path);
    shell_.print(path);
}

void FileSearchApp::_log_print_history(const std::vector<std::string>& paths, const std::string& mode) {
    if (paths.empty()) return;
    // Asking for the data folder stays outside the catch, as a failure there
    // is no failure of the log itself.
    const std::string log_path = get_print_history_path();
    try {
        append_print_log(log_path, paths, mode, last_keyword, local_time_now());
    } catch (...) {
        report_current_failure("writing the print log " + log_path);
    }
}

void FileSearchApp::print_rows(const std::vector<ResultRow>& rows, const PrintBatchTexts& texts, const char* mode) {
    if (rows.empty()) {
        dialogs_.information(print_texts::TITLE_PRINT, texts.no_rows);
        return;
    }
    const std::vector<std::string> paths = _collect_paths_from_items(rows);
    if (paths.empty()) {
        dialogs_.error(print_texts::TITLE_ERROR, texts.no_valid_file);
        return;
    }
    if (!dialogs_.ask_yes_no(print_texts::TITLE_CONFIRM, texts.question(paths.size()))) return;

    std::vector<std::string> failed;
    for (const std::string& path : paths) {
        try {
            _print_file(path);
        } catch (...) {
            report_current_failure("printing " + path);
            failed.push_back(path);
        }
    }
    // Every path is logged, failed ones too: the log records what was asked.
    _log_print_history(paths, mode);

    if (!failed.empty()) {
        std::string text = print_texts::MSG_SOME_FAILED;
        for (std::size_t i = 0; i < failed.size(); ++i) text += (i ? "\n" : "") + failed[i];
        dialogs_.warning(print_texts::TITLE_PRINT, text);
    } else {
        dialogs_.information(print_texts::TITLE_PRINT, std::to_string(paths.size()) + print_texts::MSG_STARTED_SUFFIX);
    }
}

void FileSearchApp::print_selected_files() {
    static const PrintBatchTexts TEXTS{print_texts::MSG_SELECT_ROWS, print_texts::MSG_NO_VALID_SELECTED, ask_selected};
    print_rows(selected_rows(), TEXTS, print_modes::SELECTED);
}

void FileSearchApp::print_all_files() {
    static const PrintBatchTexts TEXTS{print_texts::MSG_NOTHING_LISTED, print_texts::MSG_NO_VALID_LISTED, ask_all};
    print_rows(shown_rows(), TEXTS, print_modes::ALL);
}

}  // namespace lumerith
