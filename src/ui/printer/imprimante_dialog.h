#pragma once

// "Imprimante ticket": the pharmacist chooses the printer that prints this workstation's tickets, prints a test
// ticket on it, says whether it came out right, and only then activates printing. A printer is never activated
// on a ticket that was merely sent; any change of printer or print mode throws the judgement away. Everything
// goes through the contract: the list once at construction, the test ticket on a worker thread, the activation
// on the GUI thread. A test result that arrives after the dialog closed changes nothing.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QDialog>
#include <QMetaObject>
#include <QString>

#include "settings/poste_rules.h"
#include "ui/shell/poste_style.h"

class QCheckBox;
class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace velmora::ui::poste {

class WrapLabel;

class ImprimanteDialog : public QDialog, protected StyleOvela {
    Q_OBJECT

public:
    // The test state while a ticket is being sent, and once it left.
    static constexpr std::string_view ETAT_ENVOI = "envoi";
    static constexpr std::string_view ETAT_QUESTION = "question";
    // The test button's texts: before a test, while its ticket is sent, and once one came out.
    static constexpr const char* BOUTON_TEST = "Imprimer un ticket test";
    static constexpr const char* BOUTON_TEST_ENVOI = "Impression…";
    static constexpr const char* BOUTON_TEST_REPRISE = "Réimprimer le test";

    explicit ImprimanteDialog(
        std::shared_ptr<settings::poste::ImprimantePoste> imprimante, Echelle scale = {}, QWidget* parent = nullptr);

    // The raw name of the current row; "" when no row is current.
    std::string nom_choisi() const;

    // Set by a successful activation: (raw printer name, back-end).
    std::optional<std::pair<std::string, std::string>> choix{};

    // Read by the tests.
    const std::optional<std::string>& etat_test() const { return _etat; }
    const std::string& backend() const { return _backend; }
    QListWidget* liste() const { return _liste; }
    QLabel* message_vide() const { return _message_vide; }
    QCheckBox* compat_qr() const { return _compat_qr; }
    QPushButton* btn_test() const { return _btn_test; }
    QLabel* lien_mode() const { return _lien_mode; }
    QFrame* question() const { return _question; }
    WrapLabel* question_texte() const { return _question_texte; }
    QPushButton* btn_non() const { return _btn_non; }
    QPushButton* btn_oui() const { return _btn_oui; }
    QFrame* cadre() const { return _cadre; }
    WrapLabel* banniere() const { return _banniere; }
    QPushButton* btn_activer() const { return _btn_activer; }
    bool centre_fait() const { return _centre_fait; }

Q_SIGNALS:
    // From the test worker, delivered queued on the GUI thread: (sent, error text).
    void _test_fini(bool envoye, const QString& err);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Back-end handlers: each sets the back-end, then drops the test made so far.
    void _sur_choix_liste(QListWidgetItem* courant, QListWidgetItem* avant);
    void _basculer_mode(const QString& lien);
    void _choisir_compat_qr(bool active);

    void _invalider();
    void _lancer_test();
    void _sur_test_fini(bool envoye, const QString& err);
    void _repondre(bool sorti);
    void _activer();
    void _rafraichir();
    void _reajuster();
    // The banner for the current state: (colours, rich text), or nothing.
    std::optional<std::pair<Couleurs, QString>> _bandeau() const;

    std::shared_ptr<settings::poste::ImprimantePoste> _imp;
    std::string _backend;
    std::optional<std::string> _etat{};
    std::string _erreur{};
    int _largeur = 0;
    int _contenu = 0;
    // (primary look, secondary look) of the test button.
    std::pair<QString, QString> _css_test{};
    QMetaObject::Connection _connexion_test{};

    QListWidget* _liste = nullptr;
    QLabel* _message_vide = nullptr;
    QCheckBox* _compat_qr = nullptr;
    QPushButton* _btn_test = nullptr;
    QLabel* _lien_mode = nullptr;
    QFrame* _question = nullptr;
    WrapLabel* _question_texte = nullptr;
    QPushButton* _btn_non = nullptr;
    QPushButton* _btn_oui = nullptr;
    QFrame* _cadre = nullptr;
    WrapLabel* _banniere = nullptr;
    QPushButton* _btn_activer = nullptr;
};

// Builds the printer dialog over the contract, runs it modally and answers its `choix` when it was accepted.
std::optional<std::pair<std::string, std::string>> ouvrir_imprimante_dialog(
    const std::shared_ptr<settings::poste::ImprimantePoste>& imprimante, const Echelle& scale, QWidget* parent);

} // namespace velmora::ui::poste
