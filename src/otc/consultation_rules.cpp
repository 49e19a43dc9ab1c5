#include "otc/consultation_rules.h"

#include <algorithm>
#include <cmath>

#include <QChar>
#include <QStringList>

#include "core/unicode_text.h"
#include "core/values.h"
#include "core/unicode_forms.h"

namespace velmora::otc {

namespace consultation_rules_detail {

using Json = nlohmann::ordered_json;

const Json& membre(const Json& objet, const char* cle)
{
    return core::member_or_null(objet, cle);
}

// A value as text: a text as it is, null as "", anything else as Python writes it.
QString texte_de(const Json& valeur)
{
    if (valeur.is_string()) {
        return core::qstring(valeur.get_ref<const std::string&>());
    }
    return core::qstring(core::py_text_unless_none(valeur));
}

// An array member, or an empty array when it is absent, null or false; any other kind breaks the record.
const Json& tableau(const Json& objet, const char* cle)
{
    static const Json vide = Json::array();
    const Json& valeur = membre(objet, cle);
    if (valeur.is_array()) {
        return valeur;
    }
    if (!core::truthy(valeur)) {
        return vide;
    }
    throw DonneeInvalide(std::string("« ") + cle + " » n'est pas une liste");
}

const Json& objet_requis(const Json& valeur, const char* quoi)
{
    if (!valeur.is_object()) {
        throw DonneeInvalide(std::string(quoi) + " n'est pas un objet");
    }
    return valeur;
}

// A number read from a record: JSON numbers, and booleans as 1 and 0; null gives nothing; any other kind breaks
// the record.
std::optional<double> nombre_du_champ(const Json& valeur, const char* cle)
{
    if (valeur.is_null()) {
        return std::nullopt;
    }
    if (valeur.is_number()) {
        return valeur.get<double>();
    }
    if (valeur.is_boolean()) {
        return valeur.get<bool>() ? 1.0 : 0.0;
    }
    throw DonneeInvalide(std::string("« ") + cle + " » n'est pas un nombre");
}

// The `code` of a proposal's product; both are always sent.
const Json& code_de_proposition(const Json& proposition)
{
    const Json& produit = membre(objet_requis(proposition, "une proposition"), "produit");
    const Json& code = membre(objet_requis(produit, "le produit d'une proposition"), "code");
    if (code.is_null()) {
        throw DonneeInvalide("produit sans « code »");
    }
    return code;
}

// Lower-cased, NFKD-decomposed, combining marks dropped.
QString aplatir(const QString& texte)
{
    const QString decompose = core::normalized(texte.toLower(), QString::NormalizationForm_KD);
    QString plat;
    plat.reserve(decompose.size());
    for (const char32_t point : decompose.toUcs4()) {
        if (QChar::combiningClass(point) == 0) {
            plat.append(QStringView(QChar::fromUcs4(point)));
        }
    }
    return plat;
}

// The match level of an entry against the flattened search text; nothing when it does not match.
std::optional<int> score(const Json& entree, const QString& t)
{
    const Json& libelle = membre(objet_requis(entree, "une entrée du catalogue"), "libelle");
    if (libelle.is_null()) {
        throw DonneeInvalide("entrée du catalogue sans « libelle »");
    }
    const QString lib = detail::_plat(libelle);
    if (lib.startsWith(t)) {
        return 0;
    }
    QStringList mots;
    for (const Json& mot : tableau(entree, "mots")) {
        mots.append(detail::_plat(mot));
    }
    if (std::any_of(mots.cbegin(), mots.cend(),
                    [&t](const QString& mot) { return mot.startsWith(t) || t.startsWith(mot); })) {
        return 1;
    }
    if (lib.contains(t)
        || std::any_of(mots.cbegin(), mots.cend(), [&t](const QString& mot) { return mot.contains(t); })) {
        return 2;
    }
    return std::nullopt;
}

// The key of a product code in the stock map: a text code as it is, a number as written.
std::string cle_de_stock(const Json& code)
{
    return code.is_string() ? code.get<std::string>() : core::py_value_text(code);
}

bool en_stock_ou_inconnu(const Json& code, const Json& dispo)
{
    const auto trouve = dispo.find(cle_de_stock(code));
    if (trouve == dispo.end()) {
        return true;
    }
    const std::optional<double> quantite = nombre_du_champ(*trouve, "quantité en stock");
    return !quantite || *quantite > 0;
}

void filtrer_choix(Json& choix, const Json& dispo)
{
    objet_requis(choix, "un choix");
    const Json propositions = tableau(choix, "propositions");
    Json gardees = Json::array();
    for (const Json& proposition : propositions) {
        if (en_stock_ou_inconnu(code_de_proposition(proposition), dispo)) {
            gardees.push_back(proposition);
        }
    }
    if (!propositions.empty() && gardees.empty()) {
        Json a_commander = propositions.front();
        a_commander.erase("produit");
        choix["a_commander"] = std::move(a_commander);
    }
    choix["propositions"] = std::move(gardees);
}

} // namespace consultation_rules_detail

namespace rgl = consultation_rules_detail;

namespace detail {

bool _match(const nlohmann::ordered_json& val, const nlohmann::ordered_json& spec)
{
    if (spec.is_boolean()) {
        return core::truthy(val) == spec.get<bool>();
    }
    if (spec.is_array()) {
        if (val.is_array()) {
            return std::any_of(val.begin(), val.end(), [&spec](const rgl::Json& element) {
                return std::find(spec.begin(), spec.end(), element) != spec.end();
            });
        }
        return std::find(spec.begin(), spec.end(), val) != spec.end();
    }
    if (spec.is_object()) {
        if (!val.is_number()) {
            return false;
        }
        const std::optional<double> min = rgl::nombre_du_champ(rgl::membre(spec, "min"), "min");
        const std::optional<double> max = rgl::nombre_du_champ(rgl::membre(spec, "max"), "max");
        const double valeur = val.get<double>();
        return (!min || valeur >= *min) && (!max || valeur < *max);
    }
    return val == spec;
}

QString _plat(const nlohmann::ordered_json& texte)
{
    if (!core::truthy(texte)) {
        return {};
    }
    return rgl::aplatir(rgl::texte_de(texte));
}

} // namespace detail

bool condition(const nlohmann::ordered_json& si, const nlohmann::ordered_json& ctx)
{
    if (!core::truthy(si)) {
        return true;
    }
    rgl::objet_requis(si, "une condition « si »");
    for (const auto& [cle, spec] : si.items()) {
        if (!detail::_match(rgl::membre(ctx, cle.c_str()), spec)) {
            return false;
        }
    }
    return true;
}

std::optional<double> nombre(const QString& texte)
{
    QString lu = core::python_trimmed(texte);
    lu.replace(u',', u'.');
    const std::optional<double> valeur = core::to_float(nlohmann::ordered_json(lu.toStdString()));
    if (!valeur || !std::isfinite(*valeur) || *valeur < 0) {
        return std::nullopt;
    }
    return valeur;
}

std::optional<double> nombre(const nlohmann::ordered_json& texte)
{
    if (texte.is_null()) {
        return std::nullopt;
    }
    return nombre(rgl::texte_de(texte));
}

std::vector<nlohmann::ordered_json> rechercher(const nlohmann::ordered_json& catalogue, const QString& texte)
{
    const rgl::Json& entrees = rgl::membre(catalogue, "entrees");
    if (!entrees.is_array()) {
        return {};
    }
    const QString t = core::python_trimmed(rgl::aplatir(texte));
    if (t.isEmpty()) {
        return {entrees.begin(), entrees.end()};
    }
    std::vector<std::pair<int, const rgl::Json*>> notees;
    for (const rgl::Json& entree : entrees) {
        if (const std::optional<int> niveau = rgl::score(entree, t)) {
            notees.emplace_back(*niveau, &entree);
        }
    }
    std::stable_sort(notees.begin(), notees.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<nlohmann::ordered_json> resultat;
    resultat.reserve(notees.size());
    for (const auto& [niveau, entree] : notees) {
        resultat.push_back(*entree);
    }
    return resultat;
}

nlohmann::ordered_json appliquer_stock_live(const nlohmann::ordered_json& fiche, const nlohmann::ordered_json& dispo)
{
    static const rgl::Json aucun_stock = rgl::Json::object();
    const rgl::Json& stock = dispo.is_null() ? aucun_stock : rgl::objet_requis(dispo, "la carte des stocks");
    rgl::Json copie = fiche;
    if (!copie.is_object()) {
        return copie;
    }
    const auto sections = copie.find("sections");
    if (sections == copie.end() || !sections->is_array()) {
        return copie;
    }
    for (rgl::Json& section : *sections) {
        rgl::objet_requis(section, "une section");
        const auto choix = section.find("choix");
        if (choix == section.end() || !choix->is_array()) {
            continue;
        }
        for (rgl::Json& un_choix : *choix) {
            rgl::filtrer_choix(un_choix, stock);
        }
    }
    return copie;
}

std::vector<nlohmann::ordered_json> codes_proposes(const nlohmann::ordered_json& fiche)
{
    std::vector<nlohmann::ordered_json> codes;
    for (const rgl::Json& section : rgl::tableau(fiche, "sections")) {
        for (const rgl::Json& choix : rgl::tableau(rgl::objet_requis(section, "une section"), "choix")) {
            for (const rgl::Json& proposition : rgl::tableau(rgl::objet_requis(choix, "un choix"), "propositions")) {
                codes.push_back(rgl::code_de_proposition(proposition));
            }
        }
    }
    return codes;
}

nlohmann::ordered_json ticket_retenu(const nlohmann::ordered_json& ticket,
                                     const std::vector<nlohmann::ordered_json>& codes_retenus)
{
    rgl::Json resultat = ticket.is_object() ? ticket : rgl::Json::object();
    rgl::Json gardees = rgl::Json::array();
    for (const rgl::Json& ligne : rgl::tableau(resultat, "produits")) {
        const rgl::Json& code = rgl::membre(ligne, "code");
        if (std::find(codes_retenus.begin(), codes_retenus.end(), code) != codes_retenus.end()) {
            gardees.push_back(ligne);
        }
    }
    resultat["produits"] = std::move(gardees);
    return resultat;
}

QString question_conseillere(const nlohmann::ordered_json& fiche)
{
    QStringList sujets;
    for (const rgl::Json& section : rgl::tableau(fiche, "sections")) {
        rgl::objet_requis(section, "une section");
        if (core::truthy(rgl::membre(section, "entourage"))) {
            continue;
        }
        const rgl::Json& libelle = rgl::membre(section, "libelle");
        if (libelle.is_null()) {
            throw DonneeInvalide("section sans « libelle »");
        }
        sujets.append(rgl::texte_de(libelle).toLower());
    }
    QString sujet = sujets.join(QStringLiteral(", "));
    if (sujet.isEmpty()) {
        sujet = rgl::texte_de(rgl::membre(fiche, "titre"));
    }
    return QStringLiteral("Patient ") + rgl::texte_de(rgl::membre(fiche, "profil")) + QStringLiteral(" — ") + sujet
           + QStringLiteral(". Quels produits de parapharmacie conseiller en complément ?");
}

QString libelle_ean(const nlohmann::ordered_json& prod)
{
    const rgl::Json& ean13 = rgl::membre(prod, "ean13");
    if (core::truthy(ean13)) {
        return QStringLiteral("EAN ") + rgl::texte_de(ean13);
    }
    const rgl::Json& code = rgl::membre(prod, "code");
    if (code.is_null()) {
        return {};
    }
    const QString texte = rgl::texte_de(code);
    const QList<uint> points = texte.toUcs4();
    const bool treize_chiffres = points.size() == 13
                                 && std::all_of(points.cbegin(), points.cend(), [](uint point) {
                                        return QChar::category(point) == QChar::Number_DecimalDigit;
                                    });
    return treize_chiffres ? QStringLiteral("EAN ") + texte : QString();
}

QString motif_mis_en_avant(const nlohmann::ordered_json& prod)
{
    const std::optional<double> palier = rgl::nombre_du_champ(rgl::membre(prod, "palier"), "palier");
    if (!palier) {
        return core::truthy(rgl::membre(prod, "prioritaire")) ? QStringLiteral("prioritaire") : QString();
    }
    if (*palier >= 2) {
        return {};
    }
    const rgl::Json& pourquoi = rgl::membre(prod, "pourquoi");
    if (!pourquoi.is_array() || pourquoi.empty()) {
        return {};
    }
    return rgl::texte_de(pourquoi.front());
}

QString nom_court(const nlohmann::ordered_json& nom, int longueur)
{
    const QString texte = core::truthy(nom) ? rgl::texte_de(nom) : QString();
    if (texte.toUcs4().size() <= longueur) {
        return texte;
    }
    const qsizetype virgule = texte.indexOf(QStringLiteral(", "));
    return virgule < 0 ? texte : texte.left(virgule);
}

} // namespace velmora::otc
