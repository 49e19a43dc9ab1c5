// The enrolment panel's consent-form button: the form drawn from the panel's fields and the workstation context,
// then printed or opened; the outcome in the panel's banner.

#include <exception>

#include <QLineEdit>

#include "core/document_write.h"
#include "core/unicode_text.h"
#include "core/utf8_path.h"
#include "core/values.h"
#include "entretien/ui/panel_services.h"
#include "renewal/formulaire_accord.h"
#include "renewal/renouv_log.h"
#include "renewal/saisie_inscription.h"
#include "renewal/ui/renouvellement_panel.h"

namespace velmora::renewal {

namespace {

std::string valeur_contexte(const nlohmann::ordered_json& ctx, const char* cle)
{
    const auto it = ctx.find(cle);
    if (it == ctx.end() || it->is_null()) {
        return {};
    }
    return core::python_trimmed_utf8(it->is_string() ? it->get<std::string>() : core::py_value_text(*it));
}

} // namespace

void RenouvellementPanel::_imprimer_accord()
{
    const nlohmann::ordered_json ctx = _contexte();
    const std::string tel_saisi = core::python_trimmed(tel_->text()).toStdString();
    const std::string tel_norme = telephone_norme(tel_->text().toStdString()).value_or("");
    const ConsentFormData formulaire{
        .nom = core::python_trimmed(fields_.at("nom")->text()).toStdString(),
        .prenom = core::python_trimmed(fields_.at("prenom")->text()).toStdString(),
        .naissance = core::python_trimmed(fields_.at("naissance")->text()).toStdString(),
        .telephone = tel_norme.empty() ? tel_saisi : tel_norme,
        .pharmacie = valeur_contexte(ctx, "pharmacie"),
        .adresse_pharmacie = valeur_contexte(ctx, "adresse_pharmacie"),
        .telephone_pharmacie = valeur_contexte(ctx, "telephone_pharmacie"),
    };
    std::filesystem::path chemin;
    try {
        chemin = build_accord_pdf(formulaire, services_.out_dir_accord);
    } catch (const std::exception&) {
        renouv_log()->warn("[RENOUV] formulaire d'accord non généré ({})",
                           core::document_failure_text(std::current_exception(),
                                                       services_.out_dir_accord.value_or(std::filesystem::path())));
        _montrer_bandeau(QStringLiteral("Le formulaire d'accord n'a pas pu être préparé."), false);
        return;
    }
    const entretien::SheetAction imprimeur = services_.imprimeur ? services_.imprimeur : entretien::completer({}).print;
    if (imprimeur(core::utf8_of_path(chemin), this)) {
        _montrer_bandeau(QStringLiteral("Formulaire d'accord envoyé. Une fois signé par le patient, cochez « Accord "
                                        "signé » avant d'inscrire."),
                         true);
        bandeau_accord_envoye_ = true;
    }
}

} // namespace velmora::renewal
