#include "ameli/ameli_etape_asthme_e1.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "ameli/ameli_util.h"
#include "ameli/step_answers.h"
#include "ameli/zone_partagee.h"

namespace velmora::ameli::module_asthme_e1 {

namespace {

const FormId F = "asthme/01_evaluation";
const char* const TITRE = "Entretien 1 — Évaluation";
const QuestionKey DIFFICULTE = "difficulte";

// One question as written in the table; `theme` is the thematic interview a gap puts on the programme.
struct Question {
    QuestionKey cle;
    std::optional<std::string> champ;
    std::optional<std::string> theme;
    std::string libelle;
    std::vector<std::string> aide;
    std::optional<std::string> aide_si{};
};

using QuestionGroup = std::pair<std::string, std::vector<Question>>;

const std::vector<QuestionGroup>& questions()
{
    static const std::vector<QuestionGroup> table{
        {"Connaissance du traitement",
         {{"pourquoi", "Prescription", "principes", "Sait pourquoi son traitement lui est prescrit.",
           {"L'asthme est une inflammation permanente des bronches, même entre les crises.",
            "Le traitement de fond calme cette inflammation ; il agit sur la durée, pas sur l'instant.",
            "C'est pour cela qu'il se poursuit même quand on se sent bien."}},
          {"nom_fond", "nommer", "principes", "Sait nommer son traitement de fond.",
           {"Montrer la boîte et la nommer avec le patient.",
            "Repère simple : le fond se prend tous les jours, à heure fixe.",
            "Proposer de noter le nom sur le plan de prise ou dans le téléphone."}},
          {"nom_crise", "crise", "principes", "Sait nommer son traitement de crise.",
           {"Montrer le bronchodilatateur de secours et le distinguer du fond.",
            "Il agit en quelques minutes, uniquement pendant la gêne.",
            "Il doit être disponible en permanence, y compris hors du domicile."}},
          {"poso_fond", "fond", "principes", "Connaît la posologie de son traitement de fond.",
           {"Reprendre la dose et le rythme exacts de l'ordonnance.",
            "La dose ne se réduit pas seul quand les symptômes s'espacent : c'est le prescripteur qui l'ajuste."}},
          {"poso_crise", "posologie crise", "principes", "Connaît la posologie de son traitement de crise.",
           {"Rappeler la conduite prescrite en cas de gêne, et quand la renouveler.",
            "Recourir au traitement de secours plus de 3 fois par semaine, en dehors de l'effort, signale un asthme "
            "insuffisamment contrôlé : en parler au prescripteur."}},
          {"regulier", "régulier", "observance", "Prend régulièrement son traitement de fond.",
           {"Chercher l'obstacle réel : oubli, horaires, crainte des corticoïdes, sensation d'inutilité quand tout va "
            "bien.",
            "Proposer un repère quotidien déjà installé (brossage des dents) ou un rappel sur le téléphone.",
            "Les corticoïdes inhalés agissent localement, aux doses de l'asthme."}}}},
        {"Gestes et vigilance",
         {{"technique", std::nullopt, "technique", "Technique d'inhalation correcte (vérifiée par démonstration).",
           {"Faire la démonstration, puis faire refaire devant vous.",
            "Souffler à fond hors de l'appareil, lèvres bien serrées sur l'embout, inspirer lentement et "
            "profondément, puis retenir sa respiration environ 10 secondes.",
            "Se rincer la bouche après chaque prise de corticoïde inhalé."}},
          {"effets", std::nullopt, "effets", "Connaît les effets indésirables possibles de son traitement.",
           {"Corticoïde inhalé : voix rauque, irritation de la gorge, mycose buccale — le rinçage de bouche les évite "
            "dans la plupart des cas.",
            "Bronchodilatateur : tremblement des mains et palpitations passagers.",
            "Ces effets se corrigent : en parler plutôt que d'arrêter le traitement."}},
          {"facteurs", std::nullopt, "facteurs", "Identifie ses facteurs déclenchants et sait les éviter.",
           {"Faire lister les circonstances où la gêne apparaît.",
            "Pistes fréquentes : tabac et tabagisme passif, acariens, animaux, pollens, air froid, effort, infections "
            "respiratoires, stress.",
            "Repérer ensuite ce qui est évitable au domicile — literie, aération, humidité."}}}},
        {"Contexte du patient",
         {{"plan_action", std::nullopt, std::nullopt, "Dispose d'un plan d'action écrit de l'asthme.",
           {"Le plan d'action écrit indique quoi faire selon les symptômes : quelle dose, quand consulter, quand "
            "appeler.",
            "Proposer au patient de le demander à son prescripteur."}},
          {"peak_flow", std::nullopt, std::nullopt, "Utilise un débitmètre de pointe ou un auto-questionnaire.",
           {"Mesurer son souffle régulièrement permet de repérer une dégradation avant qu'elle ne se traduise par une "
            "crise.",
            "Un auto-questionnaire court suffit également pour suivre le contrôle."}},
          {"gene", std::nullopt, std::nullopt, "Asthme vécu comme une gêne dans la vie quotidienne.",
           {"Préciser ce qui est limité : sommeil, effort, travail, activités.",
            "Un asthme bien contrôlé permet une vie normale, sport compris : cette gêne justifie d'en reparler au "
            "prescripteur."},
           "oui"},
          {DIFFICULTE, std::nullopt, std::nullopt, "Difficulté motrice, cognitive ou sensorielle à prendre en compte.",
           {"Adapter le dispositif : chambre d'inhalation, inhalateur déclenché par l'inspiration, compteur de doses "
            "lisible.",
            "Prévoir la présence d'un aidant aux entretiens suivants."},
           "oui"}}},
        {"Suites à donner",
         {{"orienter", "Orientation", std::nullopt, "Orienter le patient vers son prescripteur.", {}},
          {"contacter", "Prise", std::nullopt, "Prendre contact avec le prescripteur.", {}}}},
    };
    return table;
}

struct Tables {
    std::vector<std::pair<std::string, StepItems>> groupes;
    std::vector<Question> tous;               // every question, panel order
    std::vector<QuestionKey> connaissance;    // the keys of the first two groups
};

const Tables& tables()
{
    static const Tables loaded = [] {
        Tables t;
        for (std::size_t g = 0; g < questions().size(); ++g) {
            const auto& [title, list] = questions()[g];
            StepItems items;
            for (const Question& q : list) {
                items.push_back(std::make_shared<const StepItem>(StepItem{
                    .cle = q.cle, .champ = q.champ, .libelle = q.libelle, .aide = q.aide, .aide_si = q.aide_si}));
                t.tous.push_back(q);
                if (g < 2) {
                    t.connaissance.push_back(q.cle);
                }
            }
            t.groupes.emplace_back(title, std::move(items));
        }
        return t;
    }();
    return loaded;
}

const std::map<QuestionKey, std::string>& libelle_court()
{
    static const std::map<QuestionKey, std::string> table{
        {"pourquoi", "raison du traitement"},    {"nom_fond", "nom du fond"},
        {"nom_crise", "nom de la crise"},        {"poso_fond", "posologie du fond"},
        {"poso_crise", "posologie de la crise"}, {"regulier", "régularité des prises"},
        {"technique", "technique d'inhalation"}, {"effets", "effets indésirables"},
        {"facteurs", "facteurs déclenchants"},
    };
    return table;
}

// One row of the form's grid of scheduled interviews, in the grid's order: the field of its count, its label in
// the assessment and the theme of the later form that covers it. The grid's dates of the interviews to come are
// left to the pharmacist.
struct Theme {
    const char* cle;
    const char* champ_nombre;
    const char* libelle;
    const char* fiche_theme;
};

constexpr std::array<Theme, 5> THEMES{{
    {"principes", "Nombre principes", "principes du traitement", "principes"},
    {"technique", "Nombre technique", "technique d'inhalation", "technique"},
    {"effets", "Nombre effets", "effets du traitement", "effets_declencheurs"},
    {"observance", "Nombre observance", "observance", "observance"},
    {"facteurs", "Nombre facteurs", "facteurs déclenchants", "effets_declencheurs"},
}};

const Theme& theme(const std::string& cle)
{
    return *std::ranges::find_if(THEMES, [&cle](const Theme& t) { return cle == t.cle; });
}

const std::map<QuestionKey, std::pair<std::string, std::string>>& phrases()
{
    static const std::map<QuestionKey, std::pair<std::string, std::string>> table{
        {"plan_action",
         {"Dispose d'un plan d'action écrit de l'asthme.", "Pas de plan d'action écrit : à demander au prescripteur."}},
        {"peak_flow",
         {"Utilise un débitmètre de pointe ou un auto-questionnaire de suivi.",
          "Aucun outil d'auto-surveillance utilisé."}},
        {"gene",
         {"Asthme vécu comme une gêne au quotidien : limitation ressentie dans les activités courantes.",
          "Asthme bien vécu, traitement intégré au quotidien."}},
        {DIFFICULTE,
         {"Difficulté motrice, cognitive ou sensorielle identifiée : à prendre en compte pour le choix du dispositif "
          "d'inhalation et le rythme des entretiens.",
          "Aucune difficulté motrice, cognitive ou sensorielle identifiée."}},
    };
    return table;
}

const std::map<std::string, int>& limites()
{
    static const std::map<std::string, int> table{
        {"appréciation", 118},    {"synhèse", 150}, {"vivre son asthme", 190}, {"Document", 190},
        {"Identification", 190}, {"Bilan", 330},   {"Remarques", 330},
    };
    return table;
}

std::string phrase(const QuestionKey& cle, const Answers& rep)
{
    const auto& pair = phrases().at(cle);
    return reponse::oui(rep, cle) ? pair.first : pair.second;
}

// Blanks collapsed and trimmed; over `limite` characters, cut before the word in which the cut falls, trailing
// " ,;:." dropped and one ellipsis character added.
std::string court(const std::string& texte, int limite)
{
    const std::u32string text = QString::fromStdString(texte).simplified().toStdU32String();
    if (std::cmp_less_equal(text.size(), limite)) {
        return QString::fromStdU32String(text).toStdString();
    }
    std::u32string cut = text.substr(0, static_cast<std::size_t>(std::max(limite, 0)));
    if (const std::size_t space = cut.rfind(U' '); space != std::u32string::npos) {
        cut.resize(space);
    }
    while (!cut.empty() && std::u32string_view(U" ,;:.").find(cut.back()) != std::u32string_view::npos) {
        cut.pop_back();
    }
    return QString::fromStdU32String(cut + U"…").toStdString();
}

// The themes in which the evaluation found a gap, in the order they were first found.
std::vector<const Theme*> programme(const Answers& rep)
{
    std::vector<const Theme*> out;
    for (const Question& q : tables().tous) {
        if (q.theme && !reponse::oui(rep, q.cle)) {
            const Theme* t = &theme(*q.theme);
            if (std::ranges::find(out, t) == out.end()) {
                out.push_back(t);
            }
        }
    }
    return out;
}

std::string appreciation(const Answers& rep)
{
    const auto& cles = tables().connaissance;
    std::vector<std::string> manques;
    for (const QuestionKey& cle : cles) {
        if (!reponse::oui(rep, cle)) {
            manques.push_back(libelle_court().at(cle));
        }
    }
    const std::string tete =
        std::to_string(cles.size() - manques.size()) + "/" + std::to_string(cles.size()) + " acquis.";
    if (manques.empty()) {
        return tete + " Patient autonome sur l'ensemble des items évalués.";
    }
    return tete + " À renforcer : " + reponse::joindre(manques, ", ") + ".";
}

std::string bilan(const Answers& rep)
{
    std::vector<std::string> labels;
    for (const Theme* t : programme(rep)) {
        labels.emplace_back(t->libelle);
    }
    std::vector<std::string> phrases_bilan{
        labels.empty() ? std::string("Aucune lacune identifiée : programme allégé, suivi de l'observance.")
                       : "Entretiens thématiques retenus : " + reponse::joindre(labels, ", ") + "."};
    if (reponse::oui(rep, "orienter")) {
        phrases_bilan.emplace_back("Patient orienté vers son prescripteur.");
    }
    if (reponse::oui(rep, "contacter")) {
        phrases_bilan.emplace_back("Prise de contact avec le prescripteur prévue.");
    }
    return reponse::joindre(phrases_bilan, " ");
}

std::string synthese(const StepFormData& data)
{
    std::vector<std::string> parts{"Entretien d'évaluation asthme du " + reponse::date_jjmmaaaa(data)};
    if (!data.texte("molecule").empty()) {
        parts.push_back("traitement de fond : " + data.texte("molecule"));
    }
    if (data.billing_code && !data.billing_code->empty()) {
        parts.push_back("acte " + *data.billing_code);
    }
    return reponse::joindre(parts, " - ") + ".";
}

// The notes in the remarks zone, each keeping its share when they do not all fit.
std::string remarques(const StepFormData& data)
{
    std::vector<std::string> parts;
    for (const char* key : {"conclusions", "actions", "alertes"}) {
        parts.push_back(QString::fromStdString(data.note(key)).trimmed().toStdString());
    }
    return util::zone_partagee(parts, " ", limites().at("Remarques"), court);
}

class EtapeAsthmeE1 : public StepModule {
public:
    StepSpec construire_etape() const override { return util::construire(TITRE, {F}, tables().groupes, false); }

    std::set<std::string> champs_reserves() const override { return {"Durée", "Date"}; }

    FormValues valeurs(const Answers& rep, const StepFormData& data, const std::vector<CatalogueField>& catalogue,
                       const FormId& fiche) const override
    {
        FormValues out = FormValues::object();
        if (fiche != F) {
            return out;
        }
        std::map<std::string, std::vector<std::string>> etats;
        for (const CatalogueField& field : catalogue) {
            etats[requis(field.champ, "champ")] = requis(field.etats, "etats");
        }
        const auto cocher = [&](const std::string& champ, const QuestionKey& cle) {
            const auto it = etats.find(champ);
            if (it != etats.end() && !it->second.empty()) {
                out[champ] = reponse::oui(rep, cle) ? it->second.front() : it->second.back();
            }
        };
        for (const Question& q : tables().tous) {
            if (q.champ) {
                cocher(*q.champ, q.cle);
            }
        }
        cocher("Présence", DIFFICULTE);
        out["vivre son asthme"] = phrase("gene", rep);
        out["Document"] = phrase("plan_action", rep) + " " + phrase("peak_flow", rep);
        out["Identification"] = phrase(DIFFICULTE, rep);
        out["appréciation"] = appreciation(rep);
        out["synhèse"] = synthese(data);
        out["Bilan"] = bilan(rep);
        out["Remarques"] = remarques(data);
        if (!data.texte("pharmacien").empty()) {
            out["Pharmacien"] = data.texte("pharmacien");
        }
        out["Date entretien"] = reponse::date_jjmmaaaa(data);
        const std::vector<const Theme*> retenus = programme(rep);
        for (const Theme& t : THEMES) {
            out[t.champ_nombre] = std::ranges::find(retenus, &t) == retenus.end() ? "0" : "1";
        }
        for (auto& [champ, value] : out.items()) {
            const auto limit = limites().find(champ);
            if (limit != limites().end()) {
                value = court(value.get<std::string>(), limit->second);
            }
        }
        return out;
    }

    // The later forms' themes of the gaps found, each once, in the order of the programme.
    std::vector<std::string> lacunes(const Answers& rep, const StepFormData& data) const override
    {
        (void)data;
        std::vector<std::string> out;
        for (const Theme* t : programme(rep)) {
            if (std::ranges::find(out, t->fiche_theme) == out.end()) {
                out.emplace_back(t->fiche_theme);
            }
        }
        return out;
    }
};

} // namespace

} // namespace velmora::ameli::module_asthme_e1

namespace velmora::ameli {

std::shared_ptr<const StepModule> etape_asthme_e1()
{
    return std::make_shared<const module_asthme_e1::EtapeAsthmeE1>();
}

} // namespace velmora::ameli
