// Qt's own texts (the standard buttons, the choosers' labels, the question
// before a file is replaced) in Japanese.
#pragma once

#include <QString>
#include <QStringList>

namespace lumerith {

// The folders searched for Qt's translations, in order: a `translations`
// folder beside the executable (where the Windows package ships them), then
// Qt's own translations folder.
QStringList qt_translation_folders();

// Makes Japanese the locale of Qt's widgets and installs Qt's Japanese
// translations into the running application, whatever the system's locale.
// Returns the file loaded, or an empty text when none was found (the boxes
// then keep Qt's English wording; nothing else changes).
QString install_japanese_qt_translations();

}  // namespace lumerith
