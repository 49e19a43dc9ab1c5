#include "entretien/identite_lgo.h"

#include <QRegularExpression>

#include "core/unicode_text.h"
#include "core/values.h"
#include "entretien/contexte_panneau.h"
#include "entretien/interview_constants.h"
#include "vouchers/nir.h"

namespace velmora::entretien {

namespace {

// The input of that key is present and empty.
bool vide(const TextesSaisie& saisie, std::string_view cle)
{
    const auto it = saisie.find(cle);
    return it != saisie.end() && core::python_trimmed_utf8(it->second).empty();
}

std::optional<std::string_view> regime(std::string_view code)
{
    for (const auto& [prefixe, libelle] : REGIMES) {
        if (code == prefixe) {
            return libelle;
        }
    }
    return std::nullopt;
}

} // namespace

std::vector<std::string> cibles_lgo(const TextesSaisie& champs, const TextesSaisie& complements)
{
    std::vector<std::string> cibles;
    for (const char* cle : {"naissance", "age"}) {
        if (vide(champs, cle)) {
            cibles.emplace_back(cle);
        }
    }
    for (const char* cle : {"num_secu", "regime"}) {
        if (vide(complements, cle)) {
            cibles.emplace_back(cle);
        }
    }
    return cibles;
}

nlohmann::ordered_json valeurs_lgo(const nlohmann::ordered_json& res)
{
    static const QRegularExpression DATE(QStringLiteral("\\A[0-9]{2}/[0-9]{2}/[0-9]{4}\\z"));
    static const QRegularExpression ORGANISME(QStringLiteral("\\A[0-9]{2} [0-9]{3} [0-9]{4}\\z"));
    nlohmann::ordered_json valeurs = nlohmann::ordered_json::object();
    const nlohmann::ordered_json& status = core::member_or_null(res, "status");
    if (!status.is_string() || status.get<std::string>() != "ok") {
        return valeurs;
    }
    const std::string naissance = core::python_trimmed_utf8(core::py_text_unless_none(res, "naissance"));
    if (DATE.match(QString::fromStdString(naissance)).hasMatch()) {
        valeurs["naissance"] = naissance;
    }
    const auto [nir, valide] = vouchers::normaliser_nir(core::py_text_unless_none(res, "nir"));
    if (valide) {
        valeurs["num_secu"] = vouchers::formater_nir(nir);
    }
    const std::string organisme = vouchers::formater_organisme(core::py_text_unless_none(res, "organisme"));
    if (ORGANISME.match(QString::fromStdString(organisme)).hasMatch()) {
        const auto libelle = regime(std::string_view(organisme).substr(0, 2));
        valeurs["regime"] = libelle ? organisme + " - " + std::string(*libelle) : organisme;
    }
    return valeurs;
}

std::vector<EcritureLgo> ecritures_lgo(const nlohmann::ordered_json& valeurs, const TextesSaisie& champs,
                                       const TextesSaisie& complements, std::optional<QDate> today)
{
    std::vector<EcritureLgo> ecritures;
    std::optional<std::string> naissance_ecrite;
    if (valeurs.is_object()) {
        for (const auto& [cle, value] : valeurs.items()) {
            const std::string texte = core::py_text_if_truthy(value);
            if (texte.empty()) {
                continue;
            }
            if (vide(champs, cle)) {
                ecritures.push_back({EcritureLgo::Cible::champ, cle, texte});
                if (cle == "naissance") {
                    naissance_ecrite = texte;
                }
            }
            if (vide(complements, cle)) {
                ecritures.push_back({EcritureLgo::Cible::complement, cle, texte});
            }
        }
    }
    const auto naissance = champs.find("naissance");
    if (vide(champs, "age") && naissance != champs.end()) {
        const std::string age = age_depuis_naissance(naissance_ecrite.value_or(naissance->second), today);
        if (!age.empty()) {
            ecritures.push_back({EcritureLgo::Cible::champ, "age", age});
        }
    }
    return ecritures;
}

} // namespace velmora::entretien
