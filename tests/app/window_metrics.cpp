#include "window_metrics.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QLabel>
#include <QFontInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QTableView>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/file_search_app.h"
#include "scripted_dialogs.h"
#include "support/temp_dir.h"
#include "ui/result_table_model.h"

namespace lumerith::testing {

namespace {

// Rows wholly inside the table's visible area.
int rows_shown(const QTableView* tree) {
    const int row_height = tree->verticalHeader()->defaultSectionSize();
    return row_height > 0 ? tree->viewport()->height() / row_height : 0;
}

void report_size(QMainWindow& root, FileSearchApp& app, QSize size) {
    root.resize(size);
    QApplication::processEvents();
    const QString at = QStringLiteral("%1x%2").arg(root.width()).arg(root.height());
    std::cout << "rows " << at.toStdString() << " " << rows_shown(app.w.tree) << "\n";
    const QRect window = root.rect();
    for (QWidget* w : root.findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<QComboBox*>(w) || w == app.w.tree;
        if (!control || !w->isVisibleTo(&root) || w->parentWidget() == nullptr) continue;
        // Line edits inside combo boxes and the like belong to their owner.
        if (qobject_cast<QComboBox*>(w->parentWidget())) continue;
        const QRect r(w->mapTo(&root, QPoint(0, 0)), w->size());
        const QSize least = w->minimumSizeHint();
        if (!window.contains(r) || r.width() < least.width() || r.height() < least.height() || r.isEmpty()) {
            std::cout << "unreachable " << at.toStdString() << " "
                      << (w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName().toStdString())
                      << "\n";
        }
    }
}

}  // namespace

int print_window_metrics() {
    TempDir data;
    ::setenv("APPDATA", data.str().c_str(), 1);
    ::setenv("HOME", data.str().c_str(), 1);
    ScriptedDialogs dialogs;
    FakeShell shell;
    QMainWindow root;
    FileSearchApp app(&root, dialogs, shell);
    for (int i = 1; i <= 200; ++i) app.results.push_back(ResultRow{i, "文書.pdf", "ページ1", 1, 1, "見本", "/d/文書.pdf"});
    app.w.model->append_new_results();
    root.setWindowState(Qt::WindowNoState);
    root.show();
    QApplication::processEvents();

    std::cout << "locale " << QLocale::system().name().toStdString() << "\n";
    std::cout << "font " << QFontInfo(QApplication::font()).family().toStdString() << "\n";
    if (std::getenv("DEBUG_AREAS")) {
        for (const char* n : {"folderArea","keywordArea","filterArea","overlayArea","resultArea","bottomBar","folderColumn","displayTextColumn","imageColumn","folderRow"}) {
            QWidget* w = root.findChild<QWidget*>(n);
            if (w && w->layout()) { auto m = w->contentsMargins(); std::cout << "  " << n << " layoutmin " << w->layout()->minimumSize().height() << " cm " << m.top() << "," << m.bottom() << "\n"; }
            if (w) std::cout << "  " << n << " min " << w->minimumSizeHint().width() << "x" << w->minimumSizeHint().height() << " hint " << w->sizeHint().width() << "x" << w->sizeHint().height() << "\n";
        }
        std::cout << "  entry60 " << app.w.folder_entries[0]->width() << " kw " << app.w.keyword_entry->width() << " avg " << app.w.keyword_entry->fontMetrics().averageCharWidth() << " h " << app.w.keyword_entry->fontMetrics().height() << " rowh " << app.w.tree->verticalHeader()->defaultSectionSize() << "\n";
        std::cout << "  btn " << app.w.search_button->sizeHint().height() << " entry " << app.w.keyword_entry->sizeHint().height() << " combo " << app.w.history_combo->sizeHint().height() << " radio " << app.w.and_radio->sizeHint().height() << " hdr " << app.w.tree->horizontalHeader()->sizeHint().height() << " label " << app.w.status_label->sizeHint().height() << " zero " << app.w.keyword_entry->fontMetrics().horizontalAdvance(QLatin1Char('0')) << " x " << app.w.keyword_entry->fontMetrics().horizontalAdvance(QLatin1Char('x')) << " az " << app.w.keyword_entry->fontMetrics().horizontalAdvance(QStringLiteral("abcdefghijklmnopqrstuvwxyz"))/26.0 << " font " << app.w.keyword_entry->font().pointSizeF() << "pt " << app.w.keyword_entry->font().pixelSize() << "\n";
        std::cout << "  tree min " << app.w.tree->minimumSizeHint().width() << "x" << app.w.tree->minimumSizeHint().height() << "\n";
    }
    const QSize least = root.minimumSizeHint().expandedTo(root.minimumSize());
    std::cout << "minimum " << least.width() << "x" << least.height() << "\n";
    // The smallest window, a 1366x768 screen less a 40-pixel taskbar (with
    // and without a 32-pixel title bar), and a full HD screen.
    for (QSize size : {least, QSize(1366, 728), QSize(1366, 696), QSize(1920, 1040)}) report_size(root, app, size);
    std::cout.flush();
    return 0;
}

}  // namespace lumerith::testing
