// Starts the window and runs the event loop until the main window is gone.
#include <QApplication>
#include <QMainWindow>
#include <QPointer>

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
    int rc = 0;
    {
        // A search still running when the window goes is stopped and waited
        // for as the application object goes: its readers notice within a
        // page or a block of lines, so the program still ends at once.
        FileSearchApp window(root, dialogs, *shell);
        root->show();
        rc = QApplication::exec();
    }
    delete root.data();
    return rc;
}
