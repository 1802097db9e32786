// The window side of the result list: filtering the table, opening a row's
// file, exporting the results.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

#include <exception>

#include "app/file_search_app.h"
#include "platform/paths.h"
#include "platform/report.h"
#include "platform/shell.h"
#include "results/csv_export.h"
#include "results/filter.h"
#include "ui/dialogs.h"
#include "ui/result_table_model.h"
#include "ui/texts.h"

namespace lumerith {

// Works on two sets of rows: the full store in results_, and the shown subset held by the table's
// model. Filtering reads the store and replaces only the model's rows, so a second filter starts
// from the full results, not from the first one's. Opening takes its row number from the model,
// while the export writes the store, filtered-out rows included.
void FileSearchApp::apply_filter() {
    if (results_.empty()) {
        dialogs_.information(texts::TITLE_INFO, texts::MSG_NOTHING_TO_FILTER);
        return;
    }
    std::vector<ShownRow> rows =
        filter_store(results_.rows(), widgets_.filter_ext_combo->currentText().toStdString(),
                     widgets_.filter_name_entry->text().toStdString(), widgets_.filter_unique_check->isChecked());
    // Counted before the move, which leaves rows unspecified.
    const std::size_t count = rows.size();
    widgets_.model->set_rows(std::move(rows));
    set_status(texts::STATUS_FILTER_PREFIX + std::to_string(count) + texts::STATUS_FILTER_SUFFIX);
}

// rowAt gives -1 where no row lies, which _open_row drops.
void FileSearchApp::on_tree_double_click(int y) { _open_row(widgets_.tree->rowAt(y)); }

// Also serves Enter and the row menu, whose remembered row may be past the end once the table has
// shrunk: with 3 rows, only 0 to 2 pass.
void FileSearchApp::_open_row(int row) {
    if (row < 0 || row >= widgets_.model->rowCount()) return;  // below the last row, say
    const std::string path = widgets_.model->row(row).path;
    if (!file_exists(path)) {
        dialogs_.error(texts::TITLE_ERROR, texts::MSG_FILE_MISSING);
        return;
    }
    try {
        shell_.open(path);
    } catch (const std::exception& e) {
        dialogs_.error(texts::TITLE_ERROR, std::string(texts::MSG_OPEN_FAILED) + e.what());
    }
}

void FileSearchApp::export_csv() {
    if (results_.empty()) {
        dialogs_.warning(texts::TITLE_WARNING, texts::MSG_NOTHING_TO_EXPORT);
        return;
    }
    const std::string path = dialogs_.choose_save_file(
        texts::CSV_CHOOSER_TITLE, "csv", {{texts::CSV_FILTER_NAME, "*.csv"}, {texts::ALL_FILES_FILTER_NAME, "*.*"}});
    if (path.empty()) return;
    try {
        // last_keyword_ was set when the search started, so later typing in the keyword field does
        // not reach the export.
        export_stored_results_csv(path, last_keyword_, results_.rows());
    } catch (const std::exception& e) {
        report_failure("CSV export to " + path, e);
        dialogs_.error(texts::TITLE_ERROR, std::string(texts::MSG_EXPORT_FAILED) + e.what());
        return;
    }
    dialogs_.information(texts::TITLE_DONE, texts::MSG_EXPORT_DONE);
}

}  // namespace lumerith
