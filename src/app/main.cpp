// Starts the window and runs the event loop until the main window is gone.
#include <QApplication>
#include <QMainWindow>
#include <QPointer>

#include <memory>

#include "app/file_search_app.h"
#include "platform/shell.h"
#include "ui/qt_dialogs.h"
#include "ui/qt_translations.h"

int main(int argc, char** argv) {
    using namespace lumerith;
    QApplication app(argc, argv);
    // The standard boxes and choosers speak Japanese like the rest.
    install_japanese_qt_translations();
    // Desktops match the window to lumerith.desktop (and its icon) by this.
    QGuiApplication::setDesktopFileName(QStringLiteral("lumerith"));
    // Deleted when closed ("終了" or the close box); its end ends the loop,
    // even while a settings window is still open.
    QPointer<QMainWindow> root = new QMainWindow;
    root->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(root, &QObject::destroyed, &app, &QCoreApplication::quit);
    QtDialogs dialogs(root);
    const auto shell = make_system_shell();
    auto window = std::make_unique<FileSearchApp>(root, dialogs, *shell);
    root->show();
    const int rc = QApplication::exec();
    // A search still running when the window goes is stopped and waited for
    // (its readers notice within a page or a block of lines) and the text
    // cache is closed; every other write was done by its command.
    window->end();
    delete root.data();
    // The rest is memory: freeing a result list of many thousand rows piece
    // by piece kept the process alive long after the window had gone. The
    // toolkit still ends properly below (a copied text is handed over to the
    // desktop's clipboard then).
    // (Kept reachable, so that a leak checker does not count it.)
    static FileSearchApp* const left_to_the_end = window.release();
    static_cast<void>(left_to_the_end);
    return rc;
}
