// The enrolment panel's flow: prefill at each opening, the background state read and the known or already
// enrolled patient, the local check and the background enrolment, and the banner.

#include <cstddef>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStringList>
#include <QTimer>

#include "core/gui_handoff.h"
#include "core/text_cap.h"
#include "core/unicode_text.h"
#include "core/values.h"
#include "renewal/carte_comptoir.h"
#include "renewal/messages.h"
#include "renewal/renouv_log.h"
#include "renewal/saisie_inscription.h"
#include "renewal/ui/renouvellement_panel.h"
#include "ui/shell/field_value.h"
#include "ui/shell/plain_label.h"

namespace velmora::renewal {

namespace {

// Hands `fn` to the GUI thread, run only while the panel lives.
template <class Fn> void vers_panneau(QPointer<RenouvellementPanel> self, Fn fn)
{
    core::post_to_gui(QCoreApplication::instance(), [self = std::move(self), fn = std::move(fn)] {
        if (self) {
            fn(*self);
        }
    });
}

std::string texte_de(const nlohmann::ordered_json& ctx, const char* cle)
{
    const auto it = ctx.find(cle);
    if (it == ctx.end() || it->is_null()) {
        return {};
    }
    return core::python_trimmed_utf8(it->is_string() ? it->get<std::string>() : core::py_value_text(*it));
}

QString trimmed_text(const QLineEdit* champ)
{
    return core::python_trimmed(champ->text());
}

} // namespace

nlohmann::ordered_json RenouvellementPanel::_contexte() const
{
    try {
        nlohmann::ordered_json ctx = ctx_();
        return ctx.is_object() ? ctx : nlohmann::ordered_json::object();
    } catch (const std::exception& erreur) {
        renouv_log()->debug("[RENOUV] contexte illisible : {}", core::capped_for_log(erreur.what()));
    } catch (...) {
        renouv_log()->debug("[RENOUV] contexte illisible : {}", "unknown");
    }
    return nlohmann::ordered_json::object();
}

std::string RenouvellementPanel::empreinte_affichee() const
{
    return comptoir_->empreinte(trimmed_text(fields_.at("nom")).toStdString(),
                                trimmed_text(fields_.at("prenom")).toStdString(),
                                trimmed_text(fields_.at("naissance")).toStdString());
}

QString telephone_du_dossier(const std::string& servi)
{
    // A byte of UTF-8 holds at most one UTF-16 unit: a number of at most TELEPHONE_MAX_CHARS bytes fits whole, a
    // longer one keeps one byte fewer, then "…".
    const std::size_t place = TELEPHONE_MAX_CHARS;
    if (const std::string ligne = core::one_line(servi); ligne.size() <= place) {
        return QString::fromStdString(ligne);
    }
    return ui::card_value(QString::fromStdString(servi), place - 1);
}

void RenouvellementPanel::prefill()
{
    const nlohmann::ordered_json ctx = _contexte();
    for (const char* cle : {"nom", "prenom", "naissance"}) {
        ui::show_from_start(*fields_.at(cle), QString::fromStdString(texte_de(ctx, cle)));
    }
    tel_->setText(QString::fromStdString(telephone_norme(texte_de(ctx, "telephone")).value_or("")));
    tel_->setStyleSheet(tel_style_);
    accord_->setEnabled(true);
    accord_->setChecked(false);
    accord_->setText(QStringLiteral("Accord signé"));
    commentaire_->clear();
    livraison_->setChecked(false);
    prochaine_->clear();
    prochaine_->setStyleSheet(prochaine_style_);
    bandeau_->hide();
    bandeau_accord_envoye_ = false;
    valider_->setEnabled(true);
    valider_->setText(QStringLiteral("Inscrire à Tavelle"));

    const std::string ref = empreinte_affichee();
    if (ref.empty()) {
        return;
    }
    QPointer<RenouvellementPanel> self(this);
    en_fond(
        [comptoir = comptoir_, ref] {
            return Resultat {comptoir->etat(ref, true), ""};
        },
        [self = std::move(self), ref](const Resultat& res) mutable {
            vers_panneau(std::move(self), [data = res.data, ref](RenouvellementPanel& p) { p._sur_etat(data, ref); });
        },
        services_.starter);
}

void RenouvellementPanel::_sur_etat(const std::optional<nlohmann::json>& etat, const std::string& ref)
{
    if (!etat || !etat->is_object() || etat->empty() || ref != empreinte_affichee()) {
        return;
    }
    const std::string tel_dossier = core::py_text_if_truthy(*etat, "telephone");
    if (!tel_dossier.empty() && trimmed_text(tel_).isEmpty() && !tel_->isModified()) {
        tel_->setText(telephone_du_dossier(tel_dossier));
    }
    if (const auto signe = _jour(etat->value("accord_le", nlohmann::json()))) {
        accord_->setChecked(true);
        accord_->setEnabled(false);
        accord_->setText(QStringLiteral("Accord signé le %1").arg(signe->toString(QStringLiteral("dd/MM/yyyy"))));
    }
    if (etat->value("inscrit", nlohmann::json()) != true) {
        return;
    }
    const nlohmann::json sac = etat->value("sac", nlohmann::json::object());
    const auto prochain = _jour(sac.is_object() ? sac.value("date_prevue", nlohmann::json()) : nlohmann::json());
    const long long suivies = core::to_int_or(etat->value("ordonnances_suivies", nlohmann::json()), 0);
    QStringList details;
    if (suivies > 1) {
        details << QStringLiteral("%1 ordonnances suivies").arg(suivies);
    }
    if (prochain) {
        details << QStringLiteral("prochain sac le %1").arg(QString::fromStdString(jour_mois(*prochain)));
    }
    const QString complement = details.isEmpty() ? QString() : QStringLiteral(" — ") + details.join(QStringLiteral(", "));
    _montrer_bandeau(QStringLiteral("Déjà inscrit%1. L'ordonnance du jour s'ajoute, à son propre rythme ; elle ne "
                                    "remplace que celle du même traitement.")
                         .arg(complement),
                     true, false); // read at the opening: the identity stays in view at the top
    valider_->setText(QStringLiteral("Ajouter l'ordonnance du jour"));
    livraison_->setChecked(etat->value("livraison", nlohmann::json()) == true);
}

void RenouvellementPanel::_inscrire()
{
    Inscription saisie{
        .nom = trimmed_text(fields_.at("nom")).toStdString(),
        .prenom = trimmed_text(fields_.at("prenom")).toStdString(),
        .naissance = trimmed_text(fields_.at("naissance")).toStdString(),
        .rythme = rythme_ ? nlohmann::json(*rythme_) : nlohmann::json(),
        .restants = restants_->value(),
    };
    const std::string code = renewal::valider(saisie.nom, saisie.prenom, saisie.naissance, saisie.rythme, saisie.restants,
                                     prochaine_->text().toStdString(), tel_->text().toStdString(), aujourd_hui());
    if (!code.empty()) {
        _montrer_bandeau(QString::fromStdString(message(code)), false);
        return;
    }
    valider_->setEnabled(false);
    valider_->setText(QStringLiteral("Enregistrement…"));
    saisie.commentaire = commentaire_->toPlainText().toStdString();
    saisie.livraison = livraison_->isChecked();
    saisie.prochaine = trimmed_text(prochaine_).toStdString();
    saisie.telephone = trimmed_text(tel_).toStdString();
    saisie.accord = accord_->isChecked() && accord_->isEnabled();
    QPointer<RenouvellementPanel> self(this);
    en_fond([comptoir = comptoir_, saisie] { return comptoir->inscrire(saisie); },
            [self = std::move(self)](const Resultat& res) mutable {
                vers_panneau(std::move(self), [res](RenouvellementPanel& p) { p._sur_fin(res); });
            },
            services_.starter);
}

void RenouvellementPanel::_sur_fin(const Resultat& res)
{
    if (!res.data || !res.data->is_object()) {
        valider_->setEnabled(true);
        valider_->setText(QStringLiteral("Inscrire à Tavelle"));
        _montrer_bandeau(QString::fromStdString(message(res.erreur.empty() ? "injoignable" : res.erreur)), false);
        return;
    }
    // Done for this patient: a second click would send today's prescription again. The next opening starts over.
    valider_->setEnabled(false);
    valider_->setText(QStringLiteral("✓ Inscrit à Tavelle"));
    const nlohmann::json& reponse = *res.data;
    const nlohmann::json sac = reponse.value("sac", nlohmann::json::object());
    const auto premier = _jour(sac.is_object() ? sac.value("date_prevue", nlohmann::json()) : nlohmann::json());
    const bool domicile = reponse.value("livraison", nlohmann::json()) == true;
    const bool avertir = !accord_->isChecked() && !domicile;
    _montrer_bandeau(
        QStringLiteral("✓ Inscrit%1. %2L'ordonnance du jour arrivera du logiciel dans quelques minutes.%3")
            .arg(domicile ? QStringLiteral(" en livraison à domicile") : QString(),
                 premier ? QStringLiteral("Premier sac prévu le %1. ").arg(premier->toString(QStringLiteral("dd/MM/yyyy")))
                         : QString(),
                 avertir ? QStringLiteral(" Accord non coché : pas de SMS tant qu'il ne l'est pas.") : QString()),
        true);
    if (accord_->isChecked()) {
        accord_->setEnabled(false);
    }
}

void RenouvellementPanel::_montrer_bandeau(const QString& texte, bool ok, bool defiler)
{
    bandeau_accord_envoye_ = false;
    bandeau_->setText(texte);
    bandeau_->setStyleSheet(QStringLiteral("border-radius:%1px;padding:%2px;font-weight:700;font-size:%3px;%4")
                                .arg(s_(8))
                                .arg(s_(8))
                                .arg(s_(13))
                                .arg(ok ? QStringLiteral("background:#dcfce7;color:#166534;")
                                        : QStringLiteral("background:#fee2e2;color:#991b1b;")));
    bandeau_->show();
    // Once laid out, the body scrolls to the message when it stands below what the panel shows.
    if (defiler) {
        QTimer::singleShot(0, this, [this] { defilement_->ensureWidgetVisible(bandeau_, 0, s_(8)); });
    }
}

} // namespace velmora::renewal
