#include "renewal/comptoir.h"

#include <exception>
#include <stdexcept>
#include <typeinfo>
#include <utility>

#include "core/health_data_url.h"
#include "core/json_text.h"
#include "core/text_cap.h"
#include "core/unicode_text.h"
#include "core/values.h"
#include "renewal/renouv_log.h"
#include "renewal/saisie_inscription.h"

namespace velmora::renewal {

namespace {

std::string sans_barres_finales(std::string url)
{
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url;
}

std::string trimmed(const std::string& texte)
{
    return core::python_trimmed_utf8(texte);
}

std::string nom_du_genre(const std::exception& erreur)
{
    return core::demangled_type_name(&typeid(erreur));
}

} // namespace

Comptoir::Comptoir(ComptoirOptions options)
    : hds_(sans_barres_finales(options.hds_url))
    , render_(sans_barres_finales(options.render_url))
    , options_(std::move(options))
{
    if (!options_.http) {
        throw std::invalid_argument("Comptoir: no HTTP client");
    }
}

void Comptoir::set_actif(bool on)
{
    if (actif_.exchange(on) != on) {
        renouv_log()->info("[RENOUV] module {} sur ce poste", on ? "ouvert" : "fermé");
    }
}

std::string Comptoir::empreinte(const std::string& nom, const std::string& prenom, const std::string& naissance) const
{
    if (!options_.ref_fn) {
        return {};
    }
    try {
        return options_.ref_fn(nom, prenom, naissance).value_or(std::string());
    } catch (...) {
        return {};
    }
}

Resultat Comptoir::_post(const char* chemin, nlohmann::ordered_json corps, core::HttpTimeouts delai) const
{
    const std::string cle = options_.api_key ? options_.api_key() : std::string();
    if (!actif() || cle.empty()) {
        return Resultat::echec("ferme");
    }
    core::HttpResponse reponse;
    try {
        corps.erase("num_pharma");
        corps["num_pharma"] = options_.num_pharma ? options_.num_pharma() : std::string();
        const std::string url = hds_ + chemin;
        if (!core::hds_url_allowed(url)) {
            renouv_log()->info("[RENOUV] HDS injoignable ({})", "adresse refusée");
            return Resultat::echec("injoignable");
        }
        auto requete = core::json_text_post(url, core::dump_json_compact(corps), delai);
        requete.headers.set("X-Api-Key", cle);
        requete.body_limit = core::BodyLimit{.max_bytes = REPONSE_MAX_OCTETS};
        reponse = options_.http->send(requete);
    } catch (const std::exception& erreur) {
        renouv_log()->info("[RENOUV] HDS injoignable ({})", nom_du_genre(erreur));
        return Resultat::echec("injoignable");
    }
    if (reponse.error != core::HttpErrorKind::None || reponse.status == 0) {
        renouv_log()->info("[RENOUV] HDS injoignable ({})", core::to_string(reponse.error));
        return Resultat::echec("injoignable");
    }
    return lire_reponse(reponse.status, reponse.json());
}

Resultat lire_reponse(long status, std::optional<nlohmann::json> corps)
{
    nlohmann::json record = std::move(corps).value_or(nlohmann::json::object());
    if (!record.is_object()) {
        record = nlohmann::json::object();
    }
    if (status == 200 && record.value("ok", nlohmann::json()) == true) {
        return {std::move(record), ""};
    }
    // The service's error key travels to the log and the screen: it is cut here, once, for both.
    const std::string erreur = core::capped_for_log(core::py_text_if_truthy(record, "error"));
    return Resultat::echec(erreur.empty() ? "http_" + std::to_string(status) : erreur);
}

std::optional<nlohmann::json> Comptoir::etat(const std::string& ref, bool detail) const
{
    if (ref.empty()) {
        return std::nullopt;
    }
    nlohmann::ordered_json corps{{"patient_ref", ref}};
    if (detail) {
        corps["detail"] = true;
    }
    return _post(CHEMIN_ETAT, std::move(corps), DELAI_ETAT).data;
}

Resultat Comptoir::inscrire(const Inscription& saisie) const
{
    const QDate aujourd_hui = options_.aujourd_hui ? options_.aujourd_hui() : QDate::currentDate();
    const std::string code = valider(saisie.nom, saisie.prenom, saisie.naissance, saisie.rythme, saisie.restants,
                                     saisie.prochaine, saisie.telephone, aujourd_hui);
    if (!code.empty()) {
        return Resultat::echec(code);
    }
    nlohmann::ordered_json corps{
        {"nom", trimmed(saisie.nom)},
        {"prenom", trimmed(saisie.prenom)},
        {"naissance", trimmed(saisie.naissance)},
        {"rythme_jours", core::to_int_or(saisie.rythme, 0)},
        {"renouvellements", core::to_int_or(saisie.restants, 0)},
        {"source", options_.source},
        {"livraison", saisie.livraison},
    };
    if (const std::string commentaire = nettoyer_commentaire(saisie.commentaire); !commentaire.empty()) {
        corps["commentaire"] = commentaire;
    }
    if (const auto prochaine = prochaine_iso(saisie.prochaine, aujourd_hui); prochaine && !prochaine->empty()) {
        corps["prochaine"] = *prochaine;
    }
    if (const auto telephone = telephone_norme(saisie.telephone); telephone && !telephone->empty()) {
        corps["telephone"] = *telephone;
    }
    if (saisie.accord) {
        corps["accord"] = true;
    }
    Resultat resultat = _post(CHEMIN_INSCRIRE, std::move(corps), DELAI_ACTION);
    if (resultat.data) {
        renouv_log()->info("[RENOUV] inscription ok");
        _signaler();
    } else {
        renouv_log()->info("[RENOUV] inscription refusée ({})", resultat.erreur);
    }
    return resultat;
}

Resultat Comptoir::remis(const std::string& ref, const std::string& code) const
{
    nlohmann::ordered_json corps;
    if (!code.empty()) {
        corps["code"] = code;
    } else {
        corps["patient_ref"] = ref;
    }
    Resultat resultat = _post(CHEMIN_REMIS, std::move(corps), DELAI_ACTION);
    if (resultat.data) {
        renouv_log()->info("[RENOUV] sac remis ok");
    } else {
        renouv_log()->info("[RENOUV] sac remis refusé ({})", resultat.erreur);
    }
    return resultat;
}

void Comptoir::_signaler() const
{
    try {
        const nlohmann::ordered_json corps{{"num_pharma", options_.num_pharma ? options_.num_pharma() : ""}};
        auto requete = core::json_text_post(render_ + CHEMIN_DEMANDE, core::dump_json_compact(corps), DELAI_ACTION);
        requete.body_limit = core::BodyLimit{.max_bytes = REPONSE_MAX_OCTETS};
        const auto reponse = options_.http->send(requete);
        if (reponse.error != core::HttpErrorKind::None) {
            renouv_log()->info("[RENOUV] signal de reprise non envoyé ({})", core::to_string(reponse.error));
        }
    } catch (const std::exception& erreur) {
        renouv_log()->info("[RENOUV] signal de reprise non envoyé ({})", nom_du_genre(erreur));
    }
}

} // namespace velmora::renewal
