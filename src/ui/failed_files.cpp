/*
 * Words the read failures of a search in Japanese and lists them in a window. The constructor does
 * all the work: it fills a read-only table of three columns, taking each reason from
 * failure_reason_text, and keeps no reference to the vector it was given. An open window therefore
 * goes on showing the failures it was built with.
 */
#include "ui/failed_files.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <filesystem>

#include "platform/paths.h"
#include "ui/qt_text.h"
#include "ui/texts.h"

namespace lumerith {

std::string failed_files_button_text(std::size_t count) {
    return "読み込めなかったファイル: " + std::to_string(count) + "件";
}

std::string failure_reason_text(FailureKind kind) {
    switch (kind) {
        case FailureKind::damaged: return "ファイルが壊れています";
        case FailureKind::not_this_kind: return "ファイルが壊れているか、拡張子と中身の形式が違います";
        case FailureKind::encrypted: return "パスワードで保護されています";
        case FailureKind::unsupported: return "対応していない形式で保存されています";
        case FailureKind::too_large: return "大きすぎるため検索できません";
        case FailureKind::unreadable: return "開けません（アクセス権がないか、他のプログラムが使用中です）";
    }
    // Reached only by a value outside the cases above. Without a default label, a compiler can
    // warn when a new kind has no text yet.
    return "読み込めません";
}

FailedFilesWindow::FailedFilesWindow(const std::vector<FileFailure>& failures, QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("failedFilesWindow"));
    setWindowTitle(q(failed_texts::WINDOW_TITLE));
    // Closing deletes the window, so it must be created with new, and its pointer must not be used
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    table_ = new QTableWidget(static_cast<int>(failures.size()), 3, this);
    table_->setObjectName(QStringLiteral("failedFilesTable"));
    table_->setHorizontalHeaderLabels(
        {q(failed_texts::HEADING_NAME), q(failed_texts::HEADING_REASON), q(failed_texts::HEADING_PATH)});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    table_->setWordWrap(false);
    for (std::size_t i = 0; i < failures.size(); ++i) {
        const FileFailure& f = failures[i];
        const int row = static_cast<int>(i);
        // Only the last part of the path: "/docs/a.pdf" is listed as "a.pdf", and the path column
        // tells files of the same name apart.
        const QString name = q(utf8_path(fs_path(f.path).filename()));
        const QString detail = q(f.detail);
        auto* name_item = new QTableWidgetItem(name);
        auto* reason_item = new QTableWidgetItem(q(failure_reason_text(f.kind)));
        auto* path_item = new QTableWidgetItem(q(f.path));
        for (auto* item : {name_item, reason_item, path_item}) item->setToolTip(detail);
        // The table owns the items from here on.
        table_->setItem(row, 0, name_item);
        table_->setItem(row, 1, reason_item);
        table_->setItem(row, 2, path_item);
    }
    // Comes after the rows are filled, since the widths are measured from the cells. The path
    // column, being last, then takes the width left over.
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(q(texts::BUTTON_CLOSE), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("failedFilesCloseButton"));
    // The button's reject role makes the box emit rejected, which closes the window.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    auto* v = new QVBoxLayout(this);
    v->addWidget(table_);
    v->addWidget(buttons);
    resize(760, 320);
}

}  // namespace lumerith
