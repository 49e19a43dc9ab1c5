#include "vouchers/prescripteur.h"

#include <system_error>

#include <QString>
#include <nlohmann/json.hpp>

#include "core/atomic_write.h"
#include "core/json_read.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "core/unicode_text.h"
#include "core/values.h"
#include "platform/shared_file.h"

namespace velmora::vouchers {

namespace {

// Bytes converted at a time while looking past white space.
constexpr std::size_t FENETRE = 4096;

// Where `texte` holds something other than Python white space from `debut` on; npos when nothing.
std::size_t premier_non_blanc(std::string_view texte, std::size_t debut)
{
    while (debut < texte.size()) {
        const std::string_view fenetre = core::utf8_prefix(texte.substr(debut), FENETRE);
        const std::string_view morceau = fenetre.empty() ? texte.substr(debut, 1) : fenetre;
        const QString unites = core::qstring(morceau);
        qsizetype i = 0;
        while (i < unites.size() && core::is_python_space(unites[i])) {
            ++i;
        }
        if (i < unites.size()) {
            // White space is valid UTF-8 that converts back to the same bytes.
            return debut + static_cast<std::size_t>(unites.left(i).toUtf8().size());
        }
        debut += morceau.size();
    }
    return std::string_view::npos;
}

// Stripped, then its first PRESCRIPTEUR_MAX characters (code points); a long text is cut before it is converted,
// so that its cost does not grow with its length.
std::string borne(std::string_view texte)
{
    const std::size_t debut = premier_non_blanc(texte, 0);
    if (debut == std::string_view::npos) {
        return {};
    }
    const std::string_view reste = texte.substr(debut);
    // A character takes at most 4 bytes and an invalid sequence converts to one character: one character more
    // than kept leaves room for the prefix's cut on a character boundary.
    const std::string_view tete = core::utf8_prefix(reste, 4 * (static_cast<std::size_t>(PRESCRIPTEUR_MAX) + 1));
    const std::u32string points = core::qstring(tete).toStdU32String();
    if (points.size() <= static_cast<std::size_t>(PRESCRIPTEUR_MAX) && tete.size() == reste.size()) {
        return core::python_trimmed(QString::fromStdU32String(points)).toStdString();
    }
    const QString coupe = QString::fromStdU32String(points.substr(0, PRESCRIPTEUR_MAX));
    // Cut inside the text: its end is white space only when nothing but white space follows the cut.
    const std::size_t apres = coupe.toUtf8().size();
    const bool fin_blanche = apres <= reste.size() && premier_non_blanc(reste, apres) == std::string_view::npos
        && core::qstring(reste.substr(0, apres)) == coupe;
    return (fin_blanche ? core::python_trimmed(coupe) : coupe).toStdString();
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
    const auto octets = platform::read_shared_file(cible(chemin), PRESCRIPTEUR_FICHIER_MAX + 1);
    if (!octets || octets->size() > PRESCRIPTEUR_FICHIER_MAX || octets->starts_with("\xEF\xBB\xBF")) {
        return {};
    }
    const nlohmann::ordered_json objet = core::parse_ordered_json(*octets);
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
