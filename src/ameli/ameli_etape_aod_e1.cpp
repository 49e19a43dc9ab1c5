#include "ameli/ameli_etape_aod_e1.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "ameli/ameli_util.h"
#include "ameli/step_answers.h"
#include "ameli/step_table.h"
#include "ameli/zone_partagee.h"

namespace velmora::ameli::module_aod_e1 {

namespace {

const FormId F = "aod/01_evaluation";
const char* const TITRE = "Entretien 1 — Évaluation";
const char* const XARELTO = "Pour le Xarelto";
const char* const RESPECT = "SI oui, respect";
const char* const DOSE = "dose prescrite ";
// The two free inputs: the weight, and the other professionals the patient consults.
constexpr int LIMITE_POIDS = 12;
constexpr int LIMITE_PROFESSIONNELS = 150;

const std::vector<TableGroup>& questions()
{
    static const std::vector<TableGroup> table{
        {"Ce que le patient sait de son traitement",
         {{"", "Nom spécialité AOD", "Sait à quoi sert son anticoagulant ?", "à quoi sert son AOD", "effets", std::nullopt,
           {"Dire simplement : ce médicament fluidifie le sang et empêche la formation de caillots.",
            "Il n'y a pas d'INR à surveiller, ce qui ne veut pas dire qu'il n'y a aucune surveillance.",
            "Faire redire au patient, avec ses mots, avant de passer à la suite."}},
          {"", "pourquoi le traitement est prescrit", "Sait redire pourquoi ce traitement lui a été prescrit ?",
           "indication", "effets", std::nullopt,
           {"Faire nommer l'indication : fibrillation auriculaire, phlébite, embolie pulmonaire, suites d'une "
            "prothèse de hanche ou de genou.",
            "Un patient qui sait pourquoi il prend son traitement l'arrête beaucoup moins souvent."}},
          {"", "traitement présente des risques", "Sait citer les risques de son traitement ?",
           "risques du traitement", "effets", std::nullopt,
           {"Deux risques opposés : saigner si le sang est trop fluide, faire un caillot s'il ne l'est pas assez.",
            "Signes qui doivent alerter : gencives qui saignent, bleus inhabituels, selles noires, urines foncées.",
            "Un saignement qui ne s'arrête pas : appeler le 15."}},
          {"", DOSE, "Connaît la dose exacte prescrite par son médecin ?", "dose prescrite", "observance", std::nullopt,
           {"Faire dire le dosage en milligrammes et le nombre de comprimés.",
            "Plusieurs dosages existent pour une même spécialité, et la dose dépend de l'âge, du poids et de la "
            "fonction rénale.",
            "Noter la dose sur un plan de prise si le patient hésite."}},
          {"", RESPECT, "Respecte cette dose sans la modifier lui-même ?", "respect de la dose", "observance", std::nullopt,
           {"La dose ne se modifie jamais sans avis médical, même quand tout va bien.",
            "Chercher ce qui pousse à l'adapter : peur du saignement, prises oubliées, comprimés jugés trop "
            "nombreux."}},
          {"", "Quand prendre le médicament", "Sait qu'il faut le prendre chaque jour à la même heure ?",
           "heure de prise", "observance", std::nullopt,
           {"Une ou deux prises par jour selon la spécialité, toujours aux mêmes heures.",
            "Proposer un repère déjà installé dans la journée, ou un rappel sur le téléphone."}},
          {"", XARELTO, "Si Xarelto (rivaroxaban) 15 ou 20 mg : sait qu'il se prend au cours d'un repas ?",
           "prise au cours d'un repas", "observance", std::nullopt,
           {"Le rivaroxaban 15 et 20 mg s'avale pendant le repas, jamais à jeun.",
            "À jeun il est mal absorbé, et la protection contre le caillot chute d'autant.",
            "Sans objet si le patient est sous un autre AOD : la ligne reste alors vide sur la fiche."}},
          {"protection_24h", std::nullopt, "Sait qu'un oubli le laisse sans protection dès le lendemain ?",
           "perte de protection en 24 h", "observance", std::nullopt,
           {"La protection d'un AOD ne dure que le temps de la prise : elle disparaît en une journée environ.",
            "C'est la différence majeure avec les AVK, et ce qui rend la régularité déterminante.",
            "En cas d'oubli : rattraper le jour même si une prise par jour, sinon passer la dose ; ne jamais "
            "doubler."}},
          {"renal", std::nullopt, "Sait que sa fonction rénale est contrôlée au moins une fois par an ?",
           "contrôle de la fonction rénale", "surveillance", std::nullopt,
           {"Les AOD sont éliminés par le rein : la dose en dépend directement.",
            "Une prise de sang au moins une fois par an, plus souvent après 75 ans ou en cas de fragilité.",
            "Fièvre, diarrhée, vomissements ou forte chaleur dégradent la fonction rénale : boire régulièrement et "
            "prévenir le médecin."}}}},
        {"Sécurité au quotidien",
         {{"", "Carte traitement anticoagulant", "Présente sa carte anticoagulant aux autres soignants ?",
           "carte anticoagulant", "vie", std::nullopt,
           {"La carte « Je prends un traitement anticoagulant par AOD » se présente à tout soignant : dentiste, "
            "infirmier, kinésithérapeute, pédicure-podologue.",
            "L'officine peut en remettre une ; la garder avec la carte Vitale."}},
          {"", "Intervention bénigne", "Sait qu'il doit signaler toute intervention, même bénigne ?",
           "signaler toute intervention", "vie", std::nullopt,
           {"Extraction dentaire, petite chirurgie, infiltration, coloscopie : le médecin décide s'il faut "
            "interrompre le traitement, et pour combien de temps.",
            "Ne jamais arrêter de sa propre initiative.", "Signaler aussi une grossesse ou un projet de grossesse."}},
          {"automedication", "Autres compléments alimentaires",
           "Prend de l'aspirine, un anti-inflammatoire ou du millepertuis ?", "automédication à risque", "effets", "oui",
           {"Aspirine et anti-inflammatoires (ibuprofène, kétoprofène) majorent nettement le risque de saignement.",
            "Le millepertuis diminue l'efficacité de l'AOD ; certains antifongiques et antiviraux l'augmentent.",
            "Le paracétamol reste l'antalgique de première intention : le rappeler avant tout achat, parapharmacie "
            "comprise."}},
          {"contre_indication", "Vérification contre-indications",
           "Absence de contre-indication vérifiée à la délivrance ?", "absence de contre-indication", std::nullopt, std::nullopt,
           {"À vérifier : saignement en cours, ulcère récent, grossesse ou allaitement, insuffisance rénale sévère, "
            "autre anticoagulant associé.",
            "Au moindre doute, appeler le prescripteur avant de délivrer."}}}},
        {"Contexte du patient",
         {{"habitudes", "Habitudes de vie", "Pratique une activité à risque de choc ou de chute ?",
           "activité à risque de choc", "vie", "oui",
           {"Sports de contact, vélo, échelle, bricolage, jardinage : le risque n'est pas de se blesser, c'est de "
            "saigner longtemps.",
            "Rasoir électrique plutôt que lame, brosse à dents souple, gants pour le jardinage.",
            "Un choc à la tête, même sans plaie, justifie un avis médical rapide."}},
          {"difficulte", "Identification difficultés",
           "Difficulté motrice, cognitive ou sensorielle à prendre en compte ?", "difficulté motrice ou cognitive",
           std::nullopt, "oui",
           {"Adapter les outils : pilulier préparé, plan de prise en gros caractères, rappel sonore.",
            "Prévoir la présence d'un aidant aux entretiens suivants, et lui montrer la carte anticoagulant."}},
          {"poids", "Poids", "Poids du patient (kg)", std::nullopt, std::nullopt, std::nullopt, {}, true, "72", LIMITE_POIDS},
          {"professionnels", "Autres professionnels rencontrés", "Autres professionnels de santé qu'il consulte",
           std::nullopt, std::nullopt, std::nullopt, {}, true, "dentiste, infirmière, kinésithérapeute",
           LIMITE_PROFESSIONNELS}}},
    };
    return table;
}

struct Tables {
    LoadedTable table;
    std::vector<LoadedQuestion> fermes{};        // the toggles
    std::map<std::string, QuestionKey> cle_de{}; // field or key to the item's key
};

const Tables& tables()
{
    static const Tables loaded = [] {
        Tables t{.table = charger_table(F, questions(), FieldlessQuestions::on_no_form)};
        for (const LoadedQuestion& q : t.table.questions) {
            if (q.item->champ && !q.item->champ->empty()) {
                t.cle_de[*q.item->champ] = q.item->cle;
            }
            t.cle_de[q.item->cle] = q.item->cle;
            if (!q.item->ouvert) {
                t.fermes.push_back(q);
            }
        }
        return t;
    }();
    return loaded;
}

const QuestionKey& cle(const std::string& champ_ou_cle)
{
    return tables().cle_de.at(champ_ou_cle);
}

struct ThemeCount {
    const char* theme;
    const char* champ;
    const char* libelle;
    const char* lacune; // the theme of the interview-2 and -3 forms that reviews it
};

constexpr std::array<ThemeCount, 4> CHAMPS_THEME{{
    {"observance", "Nombre observance", "observance", "observance"},
    {"surveillance", "Nombre surveillance", "surveillance biologique", "surveillance"},
    {"effets", "Nombre effets", "effets du traitement", "interactions"},
    {"vie", "Nombre vie", "vie quotidienne et alimentation", "vie_quotidienne"},
}};

const std::map<std::string, std::pair<std::string, std::string>>& phrases()
{
    static const std::map<std::string, std::pair<std::string, std::string>> table{
        {"contre_indication",
         {"Absence de contre-indication vérifiée à l'entretien : pas de saignement en cours, pas de grossesse ni "
          "d'allaitement, pas d'insuffisance rénale sévère connue, pas d'autre anticoagulant associé.",
          "Point de contre-indication à lever avec le prescripteur avant la prochaine délivrance."}},
        {"habitudes",
         {"Activité à risque de choc ou de chute déclarée (sport, bricolage, jardinage) : précautions rappelées, "
          "avis médical rapide en cas de choc à la tête.",
          "Aucune activité à risque de choc ou de chute déclarée."}},
        {"difficulte",
         {"Difficulté motrice, cognitive ou sensorielle identifiée : adapter le plan de prise et prévoir un aidant "
          "aux entretiens suivants.",
          "Aucune difficulté motrice, cognitive ou sensorielle identifiée."}},
        {"automedication",
         {"Automédication déclarée par le patient (aspirine, anti-inflammatoire ou millepertuis) : à détailler et à "
          "signaler au prescripteur.",
          "Aucune automédication ni complément alimentaire déclaré : ni aspirine, ni anti-inflammatoire, ni "
          "millepertuis."}},
        {"carte",
         {"Carte « Je prends un traitement anticoagulant par AOD » en sa possession et présentée aux soignants.",
          "Carte anticoagulant non présentée aux autres soignants : à remettre et à garder avec la carte Vitale."}},
    };
    return table;
}

const std::map<std::string, int>& limites()
{
    static const std::map<std::string, int> table{
        {"Vérification contre-indications", 300}, {"Habitudes de vie", 300},
        {"Identification difficultés", 300},      {"Doc patient", 300},
        {"Autres compléments alimentaires", 250}, {"Patient vit son traitement", 170},
        {"Autres professionnels rencontrés", LIMITE_PROFESSIONNELS}, {"Bilan entretien", 330},
        {"Remarques/Questions patient", 330},      {"Poids", LIMITE_POIDS},
        {"Nom pharmacien", 40},
    };
    return table;
}

constexpr std::array<const char*, 7> AUTRES_AOD{"apixaban", "eliquis",  "edoxaban", "édoxaban",
                                                "lixiana",  "dabigatran", "pradaxa"};

// True for rivaroxaban, false for another direct oral anticoagulant, nothing when not recognised.
std::optional<bool> rivaroxaban(const StepFormData& data)
{
    const QString text = QString::fromStdString(data.texte("molecule")).toLower();
    if (text.contains(QStringLiteral("rivaroxaban")) || text.contains(QStringLiteral("xarelto"))) {
        return true;
    }
    for (const char* word : AUTRES_AOD) {
        if (text.contains(QString::fromUtf8(word))) {
            return false;
        }
    }
    return std::nullopt;
}

bool xarelto_sans_objet(const StepFormData& data)
{
    return rivaroxaban(data) == false;
}

bool lacune(const StepItem& item, const Answers& rep, const StepFormData& data)
{
    if (item.champ == XARELTO && xarelto_sans_objet(data)) {
        return false;
    }
    if (item.aide_si == "oui") {
        return reponse::oui(rep, item.cle);
    }
    return !reponse::oui(rep, item.cle);
}

std::set<std::string> themes_deficients(const Answers& rep, const StepFormData& data)
{
    std::set<std::string> out;
    for (const LoadedQuestion& q : tables().fermes) {
        if (q.theme && lacune(*q.item, rep, data)) {
            out.insert(*q.theme);
        }
    }
    return out;
}

std::vector<const LoadedQuestion*> connaissances(const StepFormData& data)
{
    std::vector<const LoadedQuestion*> out;
    for (const LoadedQuestion& q : tables().fermes) {
        if (q.item->aide_si == "oui" || q.item->cle == "contre_indication"
            || (q.item->champ == XARELTO && xarelto_sans_objet(data))) {
            continue;
        }
        out.push_back(&q);
    }
    return out;
}

std::string appreciation(const Answers& rep, const StepFormData& data)
{
    const std::vector<const LoadedQuestion*> items = connaissances(data);
    int acquired = 0;
    std::vector<std::string> manques;
    for (const LoadedQuestion* q : items) {
        if (reponse::oui(rep, q->item->cle)) {
            ++acquired;
        } else {
            manques.push_back(q->court.value_or(""));
        }
    }
    const std::string head = std::to_string(acquired) + "/" + std::to_string(items.size()) + " notions acquises.";
    if (manques.empty()) {
        return head + " Patient autonome sur l'ensemble des points évalués.";
    }
    std::string joined;
    for (std::size_t i = 0; i < std::min<std::size_t>(manques.size(), 4); ++i) {
        joined += (i == 0 ? "" : ", ") + manques[i];
    }
    return head + " À renforcer : " + joined + ".";
}

std::string notions_generales(const Answers& rep, const StepFormData& data)
{
    return reponse::joindre({data.texte("molecule"), data.texte("indication"), appreciation(rep, data)}, " - ");
}

std::string bilan(const Answers& rep, const StepFormData& data)
{
    const std::set<std::string> deficients = themes_deficients(rep, data);
    std::vector<std::string> labels;
    for (const ThemeCount& t : CHAMPS_THEME) {
        if (deficients.contains(t.theme)) {
            labels.emplace_back(t.libelle);
        }
    }
    std::vector<std::string> parts{labels.empty() ? std::string("Aucune lacune identifiée : programme allégé, suivi "
                                                                 "de l'observance.")
                                                  : "Entretiens thématiques retenus : " + reponse::joindre(labels, ", ") + "."};
    if (!reponse::oui(rep, "contre_indication")) {
        parts.emplace_back("Contre-indication à lever avec le prescripteur.");
    }
    parts.push_back(data.note("actions"));
    return reponse::joindre(parts, " ");
}

// The first number of a text ("72", "72,5", "72.5"), or nothing. Read by hand, not through std::regex, which
// recurses once per character and would overflow the stack on a long run of figures.
std::string premier_nombre(std::string_view text)
{
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto digits_from = [&](std::size_t at) {
        while (at < text.size() && is_digit(text[at])) {
            ++at;
        }
        return at;
    };
    const auto start = static_cast<std::size_t>(std::ranges::find_if(text, is_digit) - text.begin());
    if (start == text.size()) {
        return {};
    }
    auto end = digits_from(start);
    if (end + 1 < text.size() && (text[end] == '.' || text[end] == ',') && is_digit(text[end + 1])) {
        end = digits_from(end + 1);
    }
    return std::string(text.substr(start, end - start));
}

class EtapeAodE1 : public StepModule {
public:
    StepSpec construire_etape() const override { return util::construire(TITRE, {F}, tables().table.groupes, false); }

    FormValues valeurs(const Answers& rep, const StepFormData& data, const std::vector<CatalogueField>& catalogue,
                       const FormId& fiche) const override
    {
        FormValues out = FormValues::object();
        if (fiche != F) {
            return out;
        }
        const auto etats = util::etats_par_champ(catalogue);
        for (const LoadedQuestion& q : tables().fermes) {
            const StepItem& item = *q.item;
            if (!item.champ || !etats.contains(*item.champ)) {
                continue;
            }
            if ((item.champ == RESPECT && !reponse::oui(rep, cle(DOSE)))
                || (item.champ == XARELTO && xarelto_sans_objet(data))) {
                continue;
            }
            if (const auto state = util::cocher(etats, *item.champ, reponse::oui(rep, item.cle))) {
                out[*item.champ] = *state;
            }
        }
        const std::string poids = premier_nombre(reponse::texte(rep, "poids"));
        if (!poids.empty()) {
            out["Poids"] = poids;
        }
        const std::string pros = QString::fromStdString(reponse::texte(rep, "professionnels")).trimmed().toStdString();
        if (!pros.empty()) {
            out["Autres professionnels rencontrés"] = pros;
        }
        const auto phrase = [&](const char* key, const QuestionKey& by) {
            const auto& pair = phrases().at(key);
            return reponse::oui(rep, by) ? pair.first : pair.second;
        };
        out["Vérification contre-indications"] = phrase("contre_indication", "contre_indication");
        out["Habitudes de vie"] = phrase("habitudes", "habitudes");
        out["Identification difficultés"] = phrase("difficulte", "difficulte");
        out["Autres compléments alimentaires"] = phrase("automedication", "automedication");
        out["Doc patient"] = phrase("carte", cle("Carte traitement anticoagulant"));
        out["Patient vit son traitement"] = notions_generales(rep, data);
        out["Bilan entretien"] = bilan(rep, data);
        const std::string remarques = util::zone_partagee({data.note("conclusions"), data.note("alertes")}, " ",
                                                          limites().at("Remarques/Questions patient"));
        if (!remarques.empty()) {
            out["Remarques/Questions patient"] = remarques;
        }
        if (!data.texte("pharmacien").empty()) {
            out["Nom pharmacien"] = data.texte("pharmacien");
        }
        out["Date entretien initial"] = reponse::date_jjmmaaaa(data);
        const std::set<std::string> deficients = themes_deficients(rep, data);
        for (const ThemeCount& t : CHAMPS_THEME) {
            out[t.champ] = deficients.contains(t.theme) ? "1" : "0";
        }
        for (auto& [champ, value] : out.items()) {
            const auto limit = limites().find(champ);
            if (limit != limites().end()) {
                value = util::court(value.get<std::string>(), limit->second);
            }
        }
        return out;
    }

    std::vector<std::string> lacunes(const Answers& rep, const StepFormData& data) const override
    {
        const std::set<std::string> deficients = themes_deficients(rep, data);
        std::vector<std::string> out;
        for (const ThemeCount& t : CHAMPS_THEME) {
            if (deficients.contains(t.theme)) {
                out.emplace_back(t.lacune);
            }
        }
        return out;
    }
};

} // namespace

} // namespace velmora::ameli::module_aod_e1

namespace velmora::ameli {

std::shared_ptr<const StepModule> etape_aod_e1()
{
    return std::make_shared<const module_aod_e1::EtapeAodE1>();
}

} // namespace velmora::ameli
