#include "window_metrics.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QScrollBar>
#include <QTableView>

#include <cstdlib>
#include <iostream>
#include <string>

#include "app/file_search_app.h"
#include "app/file_search_app_test_view.h"
#include "scripted_dialogs.h"
#include "support/env_var.h"
#include "support/temp_dir.h"
#include "ui/controls_scroll_area.h"
#include "ui/result_table_model.h"

namespace lumerith::testing {

namespace {

std::string size_text(QSize s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }

// Rows wholly inside the table's visible area.
int rows_shown(const QTableView* tree) {
    const int row_height = tree->verticalHeader()->defaultSectionSize();
    return row_height > 0 ? tree->viewport()->height() / row_height : 0;
}

std::string name_of(const QWidget* w) {
    return w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName().toStdString();
}

// Every button, entry, list and the table must be wholly on screen, the
// upper areas' controls once the scroll area has brought them into view, and
// no smaller than they need to be.
void report_unreachable(QMainWindow& root, FileSearchApp& app, const std::string& at) {
    QScrollArea* scroller = FileSearchAppTestView(app).w.controls_area;
    for (QWidget* w : root.findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<QComboBox*>(w) || w == FileSearchAppTestView(app).w.tree;
        if (!control || !w->isVisibleTo(&root) || qobject_cast<QComboBox*>(w->parentWidget())) continue;
        QRect visible = root.rect();
        if (scroller->widget()->isAncestorOf(w)) {
            // The whole control (ensureWidgetVisible shows only an entry's cursor).
            const QPoint centre = w->mapTo(scroller->widget(), w->rect().center());
            scroller->ensureVisible(centre.x(), centre.y(), w->width() / 2 + 1, w->height() / 2 + 1);
            QApplication::processEvents();
            visible &= QRect(scroller->viewport()->mapTo(&root, QPoint(0, 0)), scroller->viewport()->size());
        }
        const QRect r(w->mapTo(&root, QPoint(0, 0)), w->size());
        const QSize least = w->minimumSizeHint();
        if (!visible.contains(r) || r.width() < least.width() || r.height() < least.height() || r.isEmpty()) {
            std::cout << "unreachable " << at << " " << name_of(w) << "\n";
        }
    }
    scroller->ensureVisible(0, 0);
}

void report_size(QMainWindow& root, FileSearchApp& app, QSize size) {
    root.resize(size);
    QApplication::processEvents();
    const std::string at = size_text(root.size());
    std::cout << "rows " << at << " " << rows_shown(FileSearchAppTestView(app).w.tree) << "\n";
    std::cout << "sideways " << at << " " << FileSearchAppTestView(app).w.tree->horizontalScrollBar()->maximum()
              << "\n";
    // How far the upper areas scroll: 0 when every control is in sight.
    std::cout << "scrolls " << at << " " << FileSearchAppTestView(app).w.controls_area->verticalScrollBar()->maximum()
              << "\n";
    report_unreachable(root, app, at);
}

QSize minimum_of(const QMainWindow& root) { return root.minimumSizeHint().expandedTo(root.minimumSize()); }

}  // namespace

int print_window_metrics() {
    TempDir data;
    set_env("APPDATA", data.str().c_str());
    set_env("HOME", data.str().c_str());
    ScriptedDialogs dialogs;
    FakeShell shell;
    QMainWindow root;
    FileSearchApp app(&root, dialogs, shell);
    for (int i = 1; i <= 200; ++i) {
        FileSearchAppStandIns(app).add_result(
            ResultRow{i, "見積書.pdf", "1", 1, 1, "見積金額は下記の通り", "/home/user/見積書.pdf"});
    }
    root.setWindowState(Qt::WindowNoState);
    root.show();
    QApplication::processEvents();

    std::cout << "locale " << QLocale::system().name().toStdString() << "\n";
    std::cout << "font " << QFontInfo(QApplication::font()).family().toStdString() << "\n";
    const QSize least = minimum_of(root);
    std::cout << "minimum " << size_text(least) << "\n";
    // The smallest window, a 1366x768 screen less a 40-pixel taskbar (with
    // and without a 32-pixel title bar), and a full HD screen.
    for (QSize size : {least, QSize(1366, 728), QSize(1366, 696), QSize(1920, 1040)}) report_size(root, app, size);

    // The display text at its widest (wrapped at 360 pixels) and an image at
    // its largest (180 pixels) widen the folder area.
    FileSearchAppStandIns(app).display_settings().display_text =
        "株式会社サンプル 総務部 文書管理システム 見積書・請求書・議事録をまとめて検索";
    app.update_display_text_area();
    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const std::string image_path = (data.path() / "logo.png").string();
    image.save(QString::fromStdString(image_path), "PNG");
    app._set_main_image(image_path);
    // The new sizes travel up through several layouts, an event each.
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    const QSize least_full = minimum_of(root);
    std::cout << "minimum-with-text-and-image " << size_text(least_full) << "\n";
    for (QSize size : {least_full, QSize(1366, 696)}) report_size(root, app, size);
    std::cout.flush();
    return 0;
}

}  // namespace lumerith::testing
