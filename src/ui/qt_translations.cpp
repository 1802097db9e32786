#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace lumerith {

QStringList qt_translation_folders() {
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QString install_japanese_qt_translations() {
    // Japanese always, not only under a Japanese system locale: every text the
    // program shows is Japanese and fixed, so a box titled "警告" with a
    // "Cancel" button, or a chooser saying "Look in", would be half in another
    // language on a PC set to English. The system's locale decides nothing
    // that the user reads.
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    QLocale::setDefault(japanese);
    auto* translator = new QTranslator(QCoreApplication::instance());
    // "qtbase" is the catalogue of the widgets; "qt" is the combined one that
    // Windows deployment writes.
    for (const QString& folder : qt_translation_folders()) {
        for (const QString& name : {QStringLiteral("qtbase"), QStringLiteral("qt")}) {
            if (translator->load(japanese, name, QStringLiteral("_"), folder)) {
                QCoreApplication::installTranslator(translator);
                return translator->filePath();
            }
        }
    }
    delete translator;
    return {};
}

}  // namespace lumerith
