// The window side of printing: the files of the selected or of all listed
// rows are handed to the shell's print action one after another, and every
// batch is appended to the print log (printing/print_batch.h).
#include "app/file_search_app.h"
#include "printing/print_batch.h"
#include "printing/print_log.h"
#include "storage/config.h"
#include "ui/dialogs.h"
#include "ui/print_texts.h"
#include "ui/texts.h"

namespace lumerith {

// Both print commands end in print_rows, which turns table rows into file paths, asks once for the
// whole batch, prints and logs it, and closes with one box. The commands differ only in the rows
// they pass, in this set of texts and in the mode written to the log. Each check returns before
// anything is printed, so an empty list, no usable file or a refused question leaves nothing in
// the log.
struct FileSearchApp::PrintBatchTexts {
    const char* no_rows;
    const char* no_valid_file;
    // A function rather than a fixed text, because the count stands first in one question and in
    // the middle of the other.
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

PrintLogBatch FileSearchApp::print_log_batch(const char* mode) const {
    return {get_print_history_path, mode, last_keyword_};
}

void FileSearchApp::print_rows(const std::vector<ResultRow>& rows, const PrintBatchTexts& batch, const char* mode) {
    if (rows.empty()) {
        dialogs_.information(print_texts::TITLE_PRINT, batch.no_rows);
        return;
    }
    const std::vector<std::string> paths = _collect_paths_from_items(rows);
    if (paths.empty()) {
        dialogs_.error(texts::TITLE_ERROR, batch.no_valid_file);
        return;
    }
    // The count is of files, not rows: five rows naming A, A, B, C and D, with C gone, ask about 3
    // files.
    if (!dialogs_.ask_yes_no(print_texts::TITLE_CONFIRM, batch.question(paths.size()))) return;

    const std::vector<std::string> failed = print_and_log(shell_, paths, print_log_batch(mode));
    if (!failed.empty()) {
        std::string text = print_texts::MSG_SOME_FAILED;
        // The newline goes before each path but the first, so the list neither starts nor ends
        // with an empty line.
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
