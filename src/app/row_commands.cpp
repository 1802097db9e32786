// The result table's row actions besides the double click: Enter on a
// selected row, and the row menu: open the file, open the folder that holds
// it, copy the selected rows' paths.
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTableView>

#include <exception>
#include <set>

#include "app/file_search_app.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "ui/dialogs.h"
#include "ui/qt_text.h"
#include "ui/result_table_model.h"
#include "ui/row_texts.h"
#include "ui/texts.h"

namespace lumerith {

void FileSearchApp::on_tree_return_pressed() {
    const QModelIndex current = widgets_.tree->currentIndex();
    if (!current.isValid() || !widgets_.tree->selectionModel()->isRowSelected(current.row(), {})) return;
    _open_row(current.row());
}

void FileSearchApp::on_tree_context_menu(const QPoint& pos) {
    const int row = widgets_.tree->rowAt(pos.y());
    if (row < 0) return;  // the empty area below the rows
    // A row outside the selection becomes the selection, as in a file manager.
    QItemSelectionModel* selection = widgets_.tree->selectionModel();
    if (!selection->isRowSelected(row, {})) {
        selection->setCurrentIndex(widgets_.model->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    menu_row_ = row;
    widgets_.row_menu.menu->popup(widgets_.tree->viewport()->mapToGlobal(pos));
}

void FileSearchApp::open_menu_row() { _open_row(menu_row_); }

void FileSearchApp::open_containing_folder() {
    if (menu_row_ < 0 || menu_row_ >= widgets_.model->rowCount()) return;
    const std::string path = widgets_.model->row(menu_row_).path;
    if (!file_exists(path)) {
        dialogs_.error(texts::TITLE_ERROR, texts::MSG_FILE_MISSING);
        return;
    }
    try {
        shell_.show_in_folder(path);
    } catch (const std::exception& e) {
        dialogs_.error(texts::TITLE_ERROR, std::string(row_texts::MSG_FOLDER_OPEN_FAILED) + e.what());
    }
}

void FileSearchApp::copy_selected_paths() {
    // Each file once, in the order the table shows them.
    std::set<std::string> seen;
    QStringList lines;
    for (const ResultRow& row : selected_rows()) {
        if (row.path.empty() || !seen.insert(row.path).second) continue;
        lines << q(row.path);
    }
    if (lines.isEmpty()) return;
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

}  // namespace lumerith
