#pragma once

// Qt's own texts in French: the standard buttons ("Oui", "Non", "Annuler"), the context menu of a field
// ("Copier", "Coller"), the spin boxes' and the dialogs' words. Qt ships them as qtbase_fr.qm: Debian in its
// translations folder (qt6-translations-l10n), a Windows install in a "translations" folder beside the program.

#include <QString>
#include <QStringList>

class QCoreApplication;
class QTranslator;

namespace velmora::ui {

// Where qtbase_fr.qm is looked for, in order: `program_folder`/translations, then Qt's own translations folder.
QStringList qt_translation_folders(const QString& program_folder);

// Installs the first qtbase_fr.qm found in `folders` into `app`, which owns the translator; null when none loads
// (Qt's texts then stay in English, and the program's message boxes still show French buttons).
QTranslator* install_qt_french(QCoreApplication& app, const QStringList& folders);

} // namespace velmora::ui
