#include "otc/consultation_request.h"

#include <QString>

#include "core/unicode_text.h"
#include "core/values.h"
#include "otc/consultation_rules.h"

namespace velmora::otc {

namespace consultation_request_detail {

using Json = nlohmann::ordered_json;

const Json& membre(const Json& object, const char* key)
{
    return core::member_or_null(object, key);
}

// A profile or answer record as a map: anything else reads as empty.
const Json& carte_ou_vide(const Json& value)
{
    static const Json vide = Json::object();
    return value.is_object() ? value : vide;
}

std::string en_minuscules(const Json& texte)
{
    return core::qstring(core::py_text_unless_none(texte)).toLower().toStdString();
}

bool est_texte(const Json& object, const char* key)
{
    return membre(object, key).is_string();
}

bool options_valides(const Json& options)
{
    if (options.is_null()) {
        return true;
    }
    if (!options.is_array()) {
        return false;
    }
    for (const Json& option : options) {
        if (!option.is_object() || !est_texte(option, "id") || !est_texte(option, "libelle")) {
            return false;
        }
    }
    return true;
}

// A range condition's bounds are numbers or left open.
bool borne_valide(const Json& spec, const char* key)
{
    const Json& borne = membre(spec, key);
    return borne.is_null() || (borne.is_number() && !borne.is_boolean());
}

bool si_valide(const Json& si)
{
    if (si.is_null()) {
        return true;
    }
    if (!si.is_object()) {
        return false;
    }
    for (const auto& item : si.items()) {
        const Json& spec = item.value();
        if (spec.is_object() && !(borne_valide(spec, "min") && borne_valide(spec, "max"))) {
            return false;
        }
    }
    return true;
}

bool question_valide(const Json& question)
{
    if (!question.is_object() || !est_texte(question, "id") || !est_texte(question, "libelle")) {
        return false;
    }
    return options_valides(membre(question, "options")) && si_valide(membre(question, "si"));
}

bool entree_valide(const Json& entree)
{
    if (!entree.is_object() || !est_texte(entree, "id") || !est_texte(entree, "libelle")
        || !est_texte(entree, "type")) {
        return false;
    }
    const Json& mots = membre(entree, "mots");
    const Json& defauts = membre(entree, "defauts");
    const Json& questions = membre(entree, "questions");
    if (!(mots.is_null() || mots.is_array()) || !(defauts.is_null() || defauts.is_object())) {
        return false;
    }
    if (questions.is_null()) {
        return true;
    }
    if (!questions.is_array()) {
        return false;
    }
    for (const Json& question : questions) {
        if (!question_valide(question)) {
            return false;
        }
    }
    return true;
}

} // namespace consultation_request_detail

namespace crd = consultation_request_detail;

void to_json(nlohmann::ordered_json& out, const OtcProfileContext& context)
{
    out = nlohmann::ordered_json::object();
    out["sexe"] = context.sexe;
    out["public"] = context.public_;
    out["enfant"] = context.enfant;
    out["poids"] = context.poids ? nlohmann::ordered_json(*context.poids) : nlohmann::ordered_json(nullptr);
    out["grossesse"] = context.grossesse;
    out["traitement"] = context.traitement;
    out["demander_poids"] = context.demander_poids;
    out["demander_grossesse"] = context.demander_grossesse;
}

OtcProfileContext contexte_profil(const OtcProfile& profil)
{
    const crd::Json& p = crd::carte_ou_vide(profil);
    const crd::Json& public_lu = crd::membre(p, "public");
    const bool public_connu = public_lu.is_string()
        && (public_lu.get_ref<const std::string&>() == "adulte" || public_lu.get_ref<const std::string&>() == "enfant");

    OtcProfileContext context;
    context.public_ = public_connu ? public_lu : crd::Json(nullptr);
    context.enfant = public_connu && public_lu.get_ref<const std::string&>() == "enfant";
    context.sexe = crd::membre(p, "sexe");
    const bool femme_adulte = context.sexe.is_string() && context.sexe.get_ref<const std::string&>() == "F"
        && !context.enfant;
    if (context.enfant) {
        context.poids = nombre(crd::membre(p, "poids"));
    }
    if (femme_adulte) {
        context.grossesse = crd::membre(p, "grossesse");
    }
    context.traitement = crd::membre(p, "traitement");
    context.demander_poids = context.enfant;
    context.demander_grossesse = femme_adulte;
    return context;
}

std::vector<OtcQuestion> questions_visibles(const OtcEntry& entree, const OtcAnswers& reponses)
{
    std::vector<OtcQuestion> visibles;
    const crd::Json& questions = crd::membre(entree, "questions");
    if (!questions.is_array()) {
        return visibles;
    }
    const crd::Json& ctx = crd::carte_ou_vide(reponses);
    for (const crd::Json& question : questions) {
        if (condition(crd::membre(question, "si"), ctx)) {
            visibles.push_back(question);
        }
    }
    return visibles;
}

std::vector<std::string> manquants(const OtcEntry& entree, const OtcProfile& /*profil*/, const OtcAnswers& reponses)
{
    std::vector<std::string> libelles;
    const crd::Json& ctx = crd::carte_ou_vide(reponses);
    for (const crd::Json& question : questions_visibles(entree, ctx)) {
        if (!core::truthy(crd::membre(question, "obligatoire"))) {
            continue;
        }
        const crd::Json& id = crd::membre(question, "id");
        if (id.is_string() && core::truthy(crd::membre(ctx, id.get_ref<const std::string&>().c_str()))) {
            continue;
        }
        if (id == "symptomes") {
            libelles.emplace_back("symptômes");
        } else if (id == "duree") {
            libelles.emplace_back("durée");
        } else {
            libelles.push_back(crd::en_minuscules(crd::membre(question, "libelle")));
        }
    }
    return libelles;
}

OtcAnswers reponses_initiales(const OtcEntry& entree)
{
    // Values are deep copies: ticking a chip changes the page's answers, never the catalogue's defaults.
    OtcAnswers reponses = OtcAnswers::object();
    const crd::Json& defauts = crd::membre(entree, "defauts");
    if (defauts.is_object()) {
        for (const auto& [cle, valeur] : defauts.items()) {
            reponses[cle] = valeur;
        }
    }
    return reponses;
}

OtcFicheRequest payload(const nlohmann::ordered_json& num_pharma, const nlohmann::ordered_json& num_comptoir,
                        const OtcEntry& entree, const OtcProfile& profil, const OtcAnswers& reponses)
{
    const OtcProfileContext ctx = contexte_profil(profil);
    crd::Json profil_envoye = crd::Json::object();
    profil_envoye["sexe"] = ctx.sexe;
    profil_envoye["public"] = ctx.public_;
    profil_envoye["traitement"] = ctx.traitement;
    if (ctx.demander_poids) {
        profil_envoye["poids"] = crd::membre(crd::carte_ou_vide(profil), "poids");
    }
    if (ctx.demander_grossesse) {
        profil_envoye["grossesse"] = ctx.grossesse;
    }

    const crd::Json& answers = crd::carte_ou_vide(reponses);
    std::vector<crd::Json> montrees;
    for (const crd::Json& question : questions_visibles(entree, answers)) {
        montrees.push_back(crd::membre(question, "id"));
    }
    crd::Json reponses_envoyees = crd::Json::object();
    for (const auto& [cle, valeur] : answers.items()) {
        for (const crd::Json& id : montrees) {
            if (id.is_string() && id.get_ref<const std::string&>() == cle) {
                reponses_envoyees[cle] = valeur;
                break;
            }
        }
    }

    crd::Json corps = crd::Json::object();
    corps["num_pharma"] = num_pharma;
    corps["num_comptoir"] = num_comptoir;
    corps["entree"] = crd::membre(entree, "id");
    corps["profil"] = std::move(profil_envoye);
    corps["reponses"] = std::move(reponses_envoyees);
    return corps;
}

OtcCatalogue catalogue_utilisable(const OtcCatalogue& catalogue, int* rejetees)
{
    OtcCatalogue copie = catalogue;
    int ecartees = 0;
    if (copie.is_object()) {
        crd::Json gardees = crd::Json::array();
        const crd::Json& entrees = crd::membre(catalogue, "entrees");
        if (entrees.is_array()) {
            for (const crd::Json& entree : entrees) {
                if (crd::entree_valide(entree)) {
                    gardees.push_back(entree);
                } else {
                    ++ecartees;
                }
            }
        } else if (!entrees.is_null()) {
            ecartees = 1;
        }
        copie["entrees"] = std::move(gardees);
    }
    if (rejetees != nullptr) {
        *rejetees = ecartees;
    }
    return copie;
}

} // namespace velmora::otc
