/*
 * Lets a line edit take a folder dragged from a file manager. The filter sees the entry's drag and
 * drop events before the entry does, and dropped_folder decides both whether a drag is welcome and
 * which path a drop delivers, so the two cannot disagree on what counts as a folder. The path goes
 * to the handler with the field's index; the filter itself never writes into the entry.
 */
#include "ui/folder_drop.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

namespace lumerith {

QString dropped_folder(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().isEmpty()) return {};
    // Only the first URL counts: a folder with files behind it is taken, a file with a folder
    // behind it is not.
    const QUrl first = data->urls().front();
    if (!first.isLocalFile()) return {};
    // The form the folder chooser gives (forward slashes on every platform).
    const QString path = first.toLocalFile();
    // False for a path that does not exist, too.
    if (!QFileInfo(path).isDir()) return {};
    // "/home/user/docs/" from some file managers: as the chooser, without the slash.
    QString cleaned = path;
    // The size check keeps the root "/", and the ":/" check keeps a drive root such as "C:/",
    // which would mean something else without its slash.
    while (cleaned.size() > 1 && cleaned.endsWith(QLatin1Char('/')) && !cleaned.endsWith(QStringLiteral(":/"))) {
        cleaned.chop(1);
    }
    return cleaned;
}

// The entry is the parent, so the filter lives as long as the entry does.
FolderDropFilter::FolderDropFilter(QLineEdit* entry, int index, Handler on_drop)
    : QObject(entry), index_(index), on_drop_(std::move(on_drop)) {
    entry->setAcceptDrops(true);
    entry->installEventFilter(this);
}

bool FolderDropFilter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!drag->mimeData()->hasUrls()) return false;  // plain text: the entry's own handling
            if (dropped_folder(drag->mimeData()).isEmpty()) {
                drag->ignore();
            } else {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            }
            // Handled even when refused; passed on, the entry could accept the URLs as text.
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!drop->mimeData()->hasUrls()) return false;
            const QString folder = dropped_folder(drop->mimeData());
            if (folder.isEmpty()) {
                drop->ignore();
                return true;
            }
            // Reported as a copy, so that the source does not take the drop for a move and remove
            // its folder.
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            if (on_drop_) on_drop_(index_, folder);
            return true;
        }
        default: return QObject::eventFilter(watched, event);
    }
}

}  // namespace lumerith
