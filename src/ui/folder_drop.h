// Folders dragged from the file manager onto a folder field: the field takes
// the folder as the folder chooser would give it. Anything else dragged from
// the file manager (files, web links) is refused, so that no "file://" text
// lands in the field; plain text is dropped as usual.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLineEdit;
class QMimeData;

namespace lumerith {

// The local folder that `data` carries first, or an empty text.
QString dropped_folder(const QMimeData* data);

class FolderDropFilter final : public QObject {
public:
    using Handler = std::function<void(int index, const QString& folder)>;

    // Watches `entry`, the folder field `index`; `on_drop` gets a dropped folder.
    FolderDropFilter(QLineEdit* entry, int index, Handler on_drop);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int index_;
    Handler on_drop_;
};

}  // namespace lumerith
