#include "otc/otc_fiche.h"

#include <stdexcept>
#include <utility>

#include "core/values.h"

namespace velmora::otc {

namespace otc_fiche_detail {

using Json = nlohmann::ordered_json;

// A sheet that lacks a value the layout needs; its text names the key, never a value.
struct FicheMalformee : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const Json& membre(const Json& object, const char* key)
{
    return core::member_or_null(object, key);
}

bool present(const Json& value)
{
    return core::truthy(value);
}

// An optional text: its text when present, else the empty text.
std::string texte(const Json& object, const char* key)
{
    return core::py_text_if_truthy(membre(object, key));
}

std::string texte_requis(const Json& object, const char* key, const char* ou)
{
    const Json& value = membre(object, key);
    if (!value.is_string()) {
        throw FicheMalformee(std::string(ou) + "." + key);
    }
    return value.get<std::string>();
}

// An optional list of texts: absent gives none; present, it must be a list of texts.
std::vector<std::string> textes(const Json& object, const char* key, const char* ou)
{
    std::vector<std::string> lignes;
    const Json& value = membre(object, key);
    if (!present(value)) {
        return lignes;
    }
    if (!value.is_array()) {
        throw FicheMalformee(std::string(ou) + "." + key);
    }
    for (const Json& ligne : value) {
        if (!ligne.is_string()) {
            throw FicheMalformee(std::string(ou) + "." + key + "[]");
        }
        lignes.push_back(ligne.get<std::string>());
    }
    return lignes;
}

// An optional list of maps: absent gives none; present, it must be a list of maps.
const Json& objets(const Json& object, const char* key, const char* ou)
{
    static const Json vide = Json::array();
    const Json& value = membre(object, key);
    if (!present(value)) {
        return vide;
    }
    if (!value.is_array()) {
        throw FicheMalformee(std::string(ou) + "." + key);
    }
    for (const Json& item : value) {
        if (!item.is_object()) {
            throw FicheMalformee(std::string(ou) + "." + key + "[]");
        }
    }
    return value;
}

OtcTrod lire_trod(const Json& t)
{
    OtcTrod trod;
    if (present(membre(t, "titre"))) {
        trod.titre = texte(t, "titre");
    }
    trod.texte = texte(t, "texte");
    trod.etapes = textes(t, "etapes", "trod");
    trod.outil = texte(t, "outil");
    return trod;
}

// A tier (`palier`) is a number (true and false count as 1 and 0) or null, on the proposal and on its product
// alike: the product block compares it to decide the highlight.
void verifier_palier(const Json& object, const char* ou)
{
    const Json& palier = membre(object, "palier");
    if (!palier.is_null() && !palier.is_number() && !palier.is_boolean()) {
        throw FicheMalformee(std::string(ou) + ".palier");
    }
}

void verifier_proposition(const Json& proposition)
{
    const Json& produit = membre(proposition, "produit");
    if (!produit.is_object()) {
        throw FicheMalformee("propositions.produit");
    }
    texte_requis(produit, "code", "produit");
    verifier_palier(proposition, "propositions");
    verifier_palier(produit, "produit");
    textes(proposition, "prudences", "propositions");
    textes(proposition, "pourquoi", "propositions");
}

OtcChoice lire_choix(const Json& c)
{
    OtcChoice choix;
    choix.brut = c;
    choix.deja_dans = texte(c, "deja_dans");
    const Json& propositions = objets(c, "propositions", "choix");
    for (const Json& proposition : propositions) {
        verifier_proposition(proposition);
    }
    choix.propositions = propositions;
    const Json& a_commander = membre(c, "a_commander");
    if (present(a_commander)) {
        if (!a_commander.is_object()) {
            throw FicheMalformee("choix.a_commander");
        }
        choix.a_commander = texte_requis(a_commander, "type", "a_commander");
    }
    return choix;
}

OtcSection lire_section(const Json& s)
{
    OtcSection section;
    section.libelle = texte_requis(s, "libelle", "sections");
    section.entourage = present(membre(s, "entourage"));
    section.conseils = textes(s, "conseils", "sections");
    for (const Json& c : objets(s, "choix", "sections")) {
        section.choix.push_back(lire_choix(c));
    }
    section.aucun_traitement = texte(s, "aucun_traitement");
    for (const Json& e : objets(s, "ecartes", "sections")) {
        section.ecartes.push_back({texte_requis(e, "type", "ecartes"), texte_requis(e, "raison", "ecartes")});
    }
    return section;
}

OtcFiche lire(const Json& f)
{
    OtcFiche fiche;
    fiche.titre = texte(f, "titre");
    fiche.profil = texte(f, "profil");
    const Json& orientation = membre(f, "orientation");
    if (present(orientation)) {
        if (!orientation.is_object() || !membre(orientation, "motifs").is_array()) {
            throw FicheMalformee("orientation.motifs");
        }
        std::vector<std::string> motifs;
        for (const Json& motif : membre(orientation, "motifs")) {
            if (!motif.is_string()) {
                throw FicheMalformee("orientation.motifs[]");
            }
            motifs.push_back(motif.get<std::string>());
        }
        fiche.orientation = std::move(motifs);
    }
    for (const Json& t : objets(f, "trod", "fiche")) {
        fiche.trod.push_back(lire_trod(t));
    }
    fiche.avertissements = textes(f, "avertissements", "fiche");
    fiche.passerelles = textes(f, "passerelles", "fiche");
    for (const Json& s : objets(f, "sections", "fiche")) {
        fiche.sections.push_back(lire_section(s));
    }
    fiche.argumentaire = textes(f, "argumentaire", "fiche");
    const Json& mention = membre(f, "mention");
    if (present(mention)) {
        fiche.mention = texte(mention, "texte");
    }
    fiche.statut_referentiel = texte(f, "statut_referentiel");
    const Json& ticket = membre(f, "ticket");
    if (present(ticket)) {
        if (!ticket.is_object()) {
            throw FicheMalformee("ticket");
        }
        fiche.ticket = ticket;
    }
    const Json& exchange_id = membre(f, "exchange_id");
    if (!exchange_id.is_null()) {
        fiche.exchange_id = exchange_id;
    }
    return fiche;
}

} // namespace otc_fiche_detail

std::optional<OtcFiche> lire_fiche(const nlohmann::ordered_json& reponse, std::string* erreur)
{
    namespace ofd = otc_fiche_detail;
    if (!reponse.is_object() || ofd::membre(reponse, "status") != "success") {
        if (erreur != nullptr) {
            *erreur = "status";
        }
        return std::nullopt;
    }
    try {
        return ofd::lire(reponse);
    } catch (const ofd::FicheMalformee& malformee) {
        if (erreur != nullptr) {
            *erreur = malformee.what();
        }
        return std::nullopt;
    }
}

std::string nom_court_trod(const std::string& titre)
{
    const std::size_t parenthese = titre.find(" (");
    return parenthese == std::string::npos ? titre : titre.substr(0, parenthese);
}

} // namespace velmora::otc
