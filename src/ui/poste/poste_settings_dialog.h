#pragma once

// "Réglages du poste": the dialog in which the counter staff give this workstation a counter number (0 to 99)
// that no other workstation of the pharmacy uses, and, when the program hands a ticket printer contract, choose,
// change or remove the workstation's ticket printer. The number goes back through `saved` only; the printer card
// acts at once through the contract, so "Enregistrer" and "Annuler" concern the number alone. The dialog touches
// neither disk nor network. GUI thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QDialog>
#include <QString>

#include <nlohmann/json.hpp>

#include "settings/poste_rules.h"
#include "ui/shell/poste_style.h"

class QFrame;
class QLabel;
class QPushButton;
class QSpinBox;
class QToolButton;
class QVBoxLayout;

namespace velmora::ui::poste {

class WrapLabel;
class ImprimanteDialog;

// The printer dialog the card opens: built with the contract, the scale and the settings dialog as parent, run
// modally; answers the activated (name, back-end) when it was accepted, nothing otherwise.
using OuvrirImprimanteDialog = std::function<std::optional<std::pair<std::string, std::string>>(
    const std::shared_ptr<settings::poste::ImprimantePoste>& imprimante, const Echelle& scale, QWidget* parent)>;

struct PosteSettingsOptions {
    // The workstation's current number; out of 0..99 it shows at the nearest bound.
    long long comptoir = 0;
    // The raw list of numbers the server reports as taken, as received.
    nlohmann::json pris = nlohmann::json::array();
    Echelle scale{};
    QWidget* parent = nullptr;
    // Null: no printer card.
    std::shared_ptr<settings::poste::ImprimantePoste> imprimante{};
    // Empty: the real printer dialog.
    OuvrirImprimanteDialog ouvrir_imprimante{};
};

class PosteSettingsDialog : public QDialog, protected StyleOvela {
    Q_OBJECT

public:
    static const QString MSG_ZERO;
    static const QString MSG_CONFLIT;
    static const QString MSG_OK;
    // The number could not be saved (a data folder that refuses the write): the dialog stays open.
    static const QString MSG_NON_ENREGISTRE;

    PosteSettingsDialog(const QString& num_pharma, const QString& hostname, const QString& version,
        PosteSettingsOptions options = {});

    // Read by the tests and the program.
    QSpinBox* spin() const { return _spin; }
    QToolButton* moins() const { return _moins; }
    QToolButton* plus() const { return _plus; }
    QPushButton* sugg() const { return _sugg; }
    WrapLabel* lbl_pris() const { return _lbl_pris; }
    QFrame* cadre() const { return _cadre; }
    WrapLabel* banniere() const { return _banniere; }
    QPushButton* save() const { return _save; }
    QLabel* identite() const { return _identite; }
    QFrame* imp_cadre() const { return _imp_cadre; }
    WrapLabel* imp_texte() const { return _imp_texte; }
    QPushButton* imp_btn() const { return _imp_btn; }
    QPushButton* imp_btn2() const { return _imp_btn2; }
    QLabel* imp_lien_retirer() const { return _imp_lien_retirer; }
    int largeur() const { return _largeur; }

    // Called by a slot of `saved` when the number could not be saved: the dialog then stays open, its banner
    // saying so (MSG_NON_ENREGISTRE), until the number changes or is saved again.
    void signaler_non_enregistre() { _non_enregistre = true; }

Q_SIGNALS:
    // The counter number saved, emitted just before the dialog closes accepted (unless a slot called
    // signaler_non_enregistre).
    void saved(int numero);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _construire_numero(QVBoxLayout* corps);
    int _hauteur_max_bandeau();
    void _poser_bandeau(const Couleurs& couleurs, const QString& html);
    void _cadre_spin(const char* couleur);
    void _revalider();
    void _enregistrer();

    // Printer card.
    void _construire_imprimante(QVBoxLayout* corps);
    void _maj_imprimante();
    void _action_imprimante();
    void _demander_retrait(const QString& lien);
    void _annuler_retrait();
    void _retirer_imprimante();
    void _configurer_imprimante();

    std::shared_ptr<settings::poste::ImprimantePoste> _imp;
    bool _imp_vient_d_etre_activee = false;
    bool _imp_vient_d_etre_retiree = false;
    bool _imp_confirmer_retrait = false;
    OuvrirImprimanteDialog _ouvrir_imprimante;

    settings::poste::NumerosPris _pris;
    // A slot of the last `saved` said that the number was not saved.
    bool _non_enregistre = false;
    int _largeur = 0;
    int _contenu = 0;

    QLabel* _identite = nullptr;
    QSpinBox* _spin = nullptr;
    QToolButton* _moins = nullptr;
    QToolButton* _plus = nullptr;
    QPushButton* _sugg = nullptr;
    WrapLabel* _lbl_pris = nullptr;
    QFrame* _cadre = nullptr;
    WrapLabel* _banniere = nullptr;
    QPushButton* _save = nullptr;

    QFrame* _imp_cadre = nullptr;
    WrapLabel* _imp_texte = nullptr;
    QPushButton* _imp_btn = nullptr;
    QPushButton* _imp_btn2 = nullptr;
    QLabel* _imp_lien_retirer = nullptr;
};

} // namespace velmora::ui::poste
