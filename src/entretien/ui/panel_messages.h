#pragma once

// The modal boxes the interview and test panels show: information, warning, and the "Fiche enregistrée" box
// that offers to open or print a written sheet. Behind an interface so that tests answer them; the texts are
// shown as plain text, never read as markup (they may carry a path or an error text). GUI thread only.

#include <memory>

#include <QString>

class QWidget;

namespace velmora::entretien {

class PanelMessages {
public:
    // The button the pharmacist chose in "Fiche enregistrée"; Fermer also when the box was dismissed.
    enum class Choix { Ouvrir, Imprimer, Fermer };

    virtual ~PanelMessages() = default;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    // "Fiche enregistrée" with `text` and the buttons "Ouvrir" (accept), "Imprimer" (action), "Fermer" (reject).
    virtual Choix fiche_enregistree(QWidget* parent, const QString& text) = 0;
};

// The real boxes (QMessageBox, modal, plain text).
std::shared_ptr<PanelMessages> boites_qt();

} // namespace velmora::entretien
