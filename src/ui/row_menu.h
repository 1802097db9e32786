// The result table's context menu: open the row's file, open the folder that
// holds it, copy the selected rows' paths. FileSearchApp connects the actions.
#pragma once

class QAction;
class QMenu;
class QWidget;

namespace lumerith {

struct RowMenu {
    QMenu* menu = nullptr;
    QAction* open = nullptr;         // "開く"
    QAction* open_folder = nullptr;  // "フォルダを開く"
    QAction* copy_paths = nullptr;   // "パスをコピー"
};

RowMenu make_row_menu(QWidget* parent);

}  // namespace lumerith
