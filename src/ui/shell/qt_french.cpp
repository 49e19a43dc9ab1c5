#include "ui/shell/qt_french.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace velmora::ui {

QStringList qt_translation_folders(const QString& program_folder)
{
    QStringList folders;
    if (!program_folder.isEmpty()) {
        folders << QDir(program_folder).filePath(QStringLiteral("translations"));
    }
    folders << QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    return folders;
}

QTranslator* install_qt_french(QCoreApplication& app, const QStringList& folders)
{
    for (const QString& folder : folders) {
        auto* translator = new QTranslator(&app);
        if (translator->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"), QStringLiteral("_"),
                             folder)
            && QCoreApplication::installTranslator(translator)) {
            return translator;
        }
        delete translator;
    }
    return nullptr;
}

} // namespace velmora::ui
