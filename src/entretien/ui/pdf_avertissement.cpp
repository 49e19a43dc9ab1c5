#include "entretien/ui/pdf_avertissement.h"

#include <QApplication>
#include <QMessageBox>

namespace velmora::entretien {

void _signaler_pdf_non_ouvert(const std::string& path, QObject* parent)
{
    if (QApplication::instance() == nullptr) {
        return;
    }
    try {
        QMessageBox box(qobject_cast<QWidget*>(parent));
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QStringLiteral("PDF enregistré"));
        box.setText(QStringLiteral("Le PDF est bien enregistré, mais aucun lecteur PDF n'a pu l'ouvrir sur ce poste."));
        box.setInformativeText(QStringLiteral("%1\n\nLe dossier vient de s'ouvrir : clic droit sur le fichier, puis "
                                              "« Ouvrir avec ».")
                                   .arg(QString::fromStdString(path)));
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
        box.exec();
    } catch (const std::exception&) {
        // The folder is already open beside the pharmacist.
    }
}

PdfOuvertureHooks pdf_hooks_poste_avec_boite()
{
    PdfOuvertureHooks hooks = pdf_hooks_poste();
    hooks.signaler_pdf_non_ouvert = &_signaler_pdf_non_ouvert;
    return hooks;
}

} // namespace velmora::entretien
