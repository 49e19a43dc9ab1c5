#include "vouchers/prescripteur.h"

#include <system_error>

#include <QString>
#include <nlohmann/json.hpp>

#include "core/atomic_write.h"
#include "core/files.h"
#include "core/log.h"
#include "core/unicode_text.h"
#include "core/values.h"

namespace velmora::vouchers {

namespace {

// Stripped, then its first PRESCRIPTEUR_MAX characters (code points).
std::string borne(std::string_view texte)
{
    const QString propre = core::python_trimmed(core::qstring(texte));
    const std::u32string points = propre.toStdU32String();
    if (points.size() <= static_cast<std::size_t>(PRESCRIPTEUR_MAX)) {
        return propre.toStdString();
    }
    return QString::fromStdU32String(points.substr(0, PRESCRIPTEUR_MAX)).toStdString();
}

std::filesystem::path cible(const std::optional<std::filesystem::path>& chemin)
{
    return chemin && !chemin->empty() ? *chemin : _chemin_prescripteur();
}

std::string chaine_ascii(const std::string& texte)
{
    return nlohmann::json(texte).dump(-1, ' ', true);
}

} // namespace

std::filesystem::path _chemin_prescripteur(const platform::FolderInputs& inputs)
{
    return platform::data_dir(inputs) / "config" / "bon_vaccin.json";
}

Prescripteur charger_prescripteur(const std::optional<std::filesystem::path>& chemin)
{
    const auto octets = core::read_file_bytes(cible(chemin));
    if (!octets || octets->starts_with("\xEF\xBB\xBF")) {
        return {};
    }
    const nlohmann::ordered_json objet = nlohmann::ordered_json::parse(*octets, nullptr, false);
    if (!objet.is_object()) {
        return {};
    }
    return {borne(core::py_text_if_truthy(objet, "prescripteur")), borne(core::py_text_if_truthy(objet, "identifiant"))};
}

std::string texte_prescripteur(const Prescripteur& p)
{
    return "{\"prescripteur\": " + chaine_ascii(borne(p.prescripteur)) + ", \"identifiant\": "
        + chaine_ascii(borne(p.identifiant)) + "}";
}

void sauver_prescripteur(const VoucherData& d, const std::optional<std::filesystem::path>& chemin)
{
    const std::filesystem::path fichier = cible(chemin);
    std::error_code erreur;
    std::filesystem::create_directories(fichier.parent_path(), erreur);
    if (!erreur) {
        const std::string texte = texte_prescripteur({d.texte("prescripteur"), d.texte("identifiant")});
        erreur = core::replace_file(fichier, texte, core::system_write_steps(), core::InPlaceFallback::No).error;
    }
    if (erreur) {
        core::logger("velmora.entretien")->debug("[ENTRETIEN] prescripteur bon vaccin non enregistré : {}", erreur.message());
    }
}

} // namespace velmora::vouchers
