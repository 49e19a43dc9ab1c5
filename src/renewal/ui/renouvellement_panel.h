#pragma once

// The enrolment panel of the renewal service, opened from the interview menu: identity, mobile phone, delivery
// rhythm, remaining renewals, home delivery, consent form and signed consent, comment. At each opening it is
// prefilled from the interview context and, for a complete identity, the patient's state is read in the
// background to show a known or already enrolled patient. The enrolment is checked locally, then sent in the
// background; every outcome shows in one banner (plain text). Worker results come back through guarded queued
// calls; nothing here logs the patient.
//
// Layout and input rules are in renouvellement_panel.cpp, the flow in renouvellement_panel_flow.cpp, the consent
// form's printing in accord_impression.cpp.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QDate>
#include <QString>
#include <nlohmann/json.hpp>

#include "core/threads.h"
#include "entretien/ui/interview_panel.h"
#include "entretien/ui/panel_services.h"
#include "renewal/comptoir.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace velmora::renewal {

// The most characters the phone field holds: an international number of 15 digits written with its "+" and its
// spaces ("+33 6 12 34 56 78" is 17).
inline constexpr int TELEPHONE_MAX_CHARS = 20;

// The phone number the patient's file on the server holds, as the phone field takes it: on one line, a control or
// bidirectional character written as an escape, at most TELEPHONE_MAX_CHARS characters, ending "…" when cut (the
// pharmacist then sees it is not a number to send as it is).
QString telephone_du_dossier(const std::string& servi);

struct RenouvServices {
    // Prints or opens the consent form; entretien's print_path when empty.
    entretien::SheetAction imprimeur{};
    // Today's local date; the system's when empty.
    std::function<QDate()> aujourd_hui{};
    // Starts the worker threads; core::start_detached when empty.
    core::DetachedStarter starter{};
    // The consent forms' folder; none: the standard Tavelle folder.
    std::optional<std::filesystem::path> out_dir_accord{};
};

class RenouvellementPanel : public entretien::InterviewPanel {
    Q_OBJECT

public:
    static constexpr int W = 430;
    static constexpr int H = 840;

    RenouvellementPanel(std::shared_ptr<const Comptoir> comptoir, const entretien::PanelArgs& args,
                        RenouvServices services = {}, QWidget* parent = nullptr);

    void prefill() override;
    void show_next_to(QWidget* handle) override;
    std::optional<entretien::SaisiesPanneau> _fields() const override;

    // ---- what the flow and the tests reach ----
    QLineEdit* champ(const std::string& cle) const { return fields_.at(cle); }
    QLineEdit* tel() const { return tel_; }
    QLineEdit* prochaine() const { return prochaine_; }
    QSpinBox* libre() const { return libre_; }
    QSpinBox* restants() const { return restants_; }
    QPushButton* bouton_rythme(int jours) const { return rythmes_.at(jours); }
    std::optional<int> rythme() const { return rythme_; }
    QCheckBox* livraison() const { return livraison_; }
    QCheckBox* accord() const { return accord_; }
    QPlainTextEdit* commentaire() const { return commentaire_; }
    QLabel* bandeau() const { return bandeau_; }
    QPushButton* bouton_valider() const { return valider_; }
    QPushButton* imprimer_accord_btn() const { return imprimer_accord_btn_; }
    QWidget* entete() const { return entete_; }
    QScrollArea* defilement() const { return defilement_; }

    // Input rules.
    void _choisir(int jours);
    void _libre_change(int valeur);
    void _prochaine_saisie(const QString& texte);
    void _tel_saisi();
    void _accord_coche(bool coche);

    // Flow.
    nlohmann::ordered_json _contexte() const;
    // `defiler`: the body scrolls to the banner when it stands below what the panel shows.
    void _montrer_bandeau(const QString& texte, bool ok, bool defiler = true);
    void _sur_etat(const std::optional<nlohmann::json>& etat, const std::string& ref);
    void _inscrire();
    void _sur_fin(const Resultat& res);
    void _imprimer_accord();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _build();
    QDate aujourd_hui() const;
    std::string empreinte_affichee() const;

    const std::shared_ptr<const Comptoir> comptoir_;
    const entretien::Scale s_;
    const entretien::ContextProvider ctx_;
    const RenouvServices services_;
    std::map<std::string, QLineEdit*, std::less<>> fields_;
    std::optional<int> rythme_;
    std::map<int, QPushButton*> rythmes_;
    QLineEdit* tel_ = nullptr;
    QString tel_style_;
    QSpinBox* libre_ = nullptr;
    QLineEdit* prochaine_ = nullptr;
    QString prochaine_style_;
    QSpinBox* restants_ = nullptr;
    QCheckBox* livraison_ = nullptr;
    QPushButton* imprimer_accord_btn_ = nullptr;
    QCheckBox* accord_ = nullptr;
    QPlainTextEdit* commentaire_ = nullptr;
    QLabel* bandeau_ = nullptr;
    QPushButton* valider_ = nullptr;
    QWidget* entete_ = nullptr;
    QScrollArea* defilement_ = nullptr;
    // The banner holds the consent form's hint, which the ticked box answers.
    bool bandeau_accord_envoye_ = false;
};

} // namespace velmora::renewal
