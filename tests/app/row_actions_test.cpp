// Row actions besides the double click: Enter on a selected row, the row menu
// (open, open the folder, copy the paths), and folders dragged onto a folder
// field.
#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTableView>
#include <QUrl>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "ui/result_table_model.h"
#include "window_fixture.h"

namespace lumerith::testing {
namespace {

using nlohmann::json;

class RowActionsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        a = files.create("見積/a.pdf", "x");
        b = files.create("b.txt", "x");
        gone = files.create("gone.txt", "x");
        std::filesystem::remove(gone);
        start();
        root->setWindowState(Qt::WindowNoState);
        root->resize(1300, 900);
        root->show();
        stand_in().show_results({make_row(1, a, "1"), make_row(2, b), make_row(3, gone), make_row(4, a, "2")});
        pump_events();
    }
    void select_only(int row) {
        view().w.tree->selectionModel()->setCurrentIndex(
            view().w.model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    void press_enter(int key = Qt::Key_Return) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, "\r");
        QCoreApplication::sendEvent(view().w.tree, &press);
    }
    int y_of(int row) const { return view().w.tree->rowViewportPosition(row) + view().w.tree->rowHeight(row) / 2; }
    std::vector<int> selected() const {
        std::vector<int> out;
        for (const QModelIndex& i : view().w.tree->selectionModel()->selectedRows()) out.push_back(i.row());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string a, b, gone;
};

TEST_F(RowActionsTest, EnterOpensTheSelectedRowAsADoubleClickDoes) {
    select_only(1);
    press_enter();
    EXPECT_EQ(shell.opened, (std::vector<std::string>{b}));
    select_only(0);
    press_enter(Qt::Key_Enter);  // the keypad's
    EXPECT_EQ(shell.opened, (std::vector<std::string>{b, a}));
    EXPECT_TRUE(dialogs.calls.empty());
    // The same answers as a double click for a file that is gone.
    select_only(2);
    press_enter();
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0], (DialogCall{"error", "エラー", "ファイルが存在しません。", {}}));
    // No selected row: nothing.
    view().w.tree->selectionModel()->clearSelection();
    press_enter();
    EXPECT_EQ(shell.opened.size(), 2u);
    EXPECT_EQ(dialogs.calls.size(), 1u);
}

TEST_F(RowActionsTest, RowMenuOpensTheFileOrItsFolderAndCopiesThePaths) {
    QMenu* menu = view().w.row_menu.menu;
    std::vector<std::string> texts;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) texts.push_back(action->text().toStdString());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"開く", "フォルダを開く", "パスをコピー"}));

    // On a row outside the selection: it becomes the selection.
    select_only(0);
    app->on_tree_context_menu(QPoint(20, y_of(1)));
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    EXPECT_EQ(selected(), (std::vector<int>{1}));
    view().w.row_menu.open->trigger();
    EXPECT_EQ(shell.opened, (std::vector<std::string>{b}));
    view().w.row_menu.open_folder->trigger();
    EXPECT_EQ(shell.shown_in_folder, (std::vector<std::string>{b}));
    EXPECT_TRUE(dialogs.calls.empty());

    // On a row of a selection of several: the selection stays, and the paths
    // of its rows are copied once each, in the table's order.
    QItemSelectionModel* selection = view().w.tree->selectionModel();
    for (int r : {3, 0, 1})
        selection->select(view().w.model->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    app->on_tree_context_menu(QPoint(20, y_of(3)));
    menu->hide();
    EXPECT_EQ(selected(), (std::vector<int>{0, 1, 3}));
    view().w.row_menu.copy_paths->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), a + "\n" + b);
    view().w.row_menu.open_folder->trigger();
    EXPECT_EQ(shell.shown_in_folder.back(), a);  // the row the menu was opened on

    // A file that is gone, and a shell that refuses.
    app->on_tree_context_menu(QPoint(20, y_of(2)));
    menu->hide();
    view().w.row_menu.open_folder->trigger();
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0], (DialogCall{"error", "エラー", "ファイルが存在しません。", {}}));
    shell.refusal = "no file manager";
    app->on_tree_context_menu(QPoint(20, y_of(1)));
    menu->hide();
    view().w.row_menu.open_folder->trigger();
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[1], (DialogCall{"error", "エラー", "フォルダを開けませんでした。\nno file manager", {}}));

    // Below the last row there is no menu, and the selection stays.
    const std::vector<int> before = selected();
    app->on_tree_context_menu(QPoint(20, y_of(3) + 10 * view().w.tree->rowHeight(0)));
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(selected(), before);
}

TEST_F(RowActionsTest, FolderDraggedOntoAFolderFieldFillsItAndIsStored) {
    const std::string folder = files.mkdir("資料 2025");
    QLineEdit* field = view().w.folder_entries[2];
    set_folder(0, "  kept as typed  ");
    auto drag = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(field, &enter);
        const bool accepted = enter.isAccepted();
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(field, &drop);
        return accepted;
    };
    // A file and a web address are refused: the field and the settings stay.
    EXPECT_FALSE(drag({QUrl::fromLocalFile(QString::fromStdString(b))}));
    EXPECT_FALSE(drag({QUrl(QStringLiteral("https://example.org/docs"))}));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(config_json(), "null");

    EXPECT_TRUE(drag({QUrl::fromLocalFile(QString::fromStdString(folder))}));
    // In the folder chooser's form: forward slashes on every system.
    const std::string chosen_form = QDir::fromNativeSeparators(QString::fromStdString(folder)).toStdString();
    EXPECT_EQ(field->text().toStdString(), chosen_form);
    // Stored as "参照" stores: all five fields exactly as they stand.
    EXPECT_EQ(json::parse(config_json())["folders"], (json{"  kept as typed  ", "", chosen_form, "", ""}));
    EXPECT_TRUE(dialogs.calls.empty());
}

}  // namespace
}  // namespace lumerith::testing
