#include "ameli/ameli_etape_asthme_e2.h"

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

namespace velmora::ameli::module_asthme_e2 {

namespace {

const char* const TITRE = "Entretien 2 — Principes, inhalation et observance";
const FormId F2 = "asthme/02_principes";
const FormId F3 = "asthme/03_inhalation";
const FormId F5 = "asthme/05_observance";
const QuestionKey RAISON_ARRET = F5 + "#raison_arret";
// The reason of an interruption as typed, and the zone of the observance form that prints it.
const char* const ZONE_RAISON = "La raison de l'interruption";
constexpr int LIMITE_RAISON = 500;
const QuestionKey CONTACT = F2 + "|Prise de contact";

// One question; `suite` names the follow-up it answers, asked once and written on every form.
struct Question {
    StepItemRef item;
    std::optional<std::string> suite{};
};

Question ferme(const FormId& fiche, const std::string& champ, const std::string& libelle,
               std::vector<std::string> aide)
{
    return {std::make_shared<const StepItem>(StepItem{
        .cle = fiche + "|" + champ, .champ = champ, .fiche = fiche, .libelle = libelle, .aide = std::move(aide)})};
}

Question sans_champ(const FormId& fiche, const std::string& nom, const std::string& libelle,
                    std::vector<std::string> aide)
{
    return {std::make_shared<const StepItem>(
        StepItem{.cle = fiche + "#" + nom, .fiche = fiche, .libelle = libelle, .aide = std::move(aide)})};
}

Question suite(const std::string& champ, const std::string& cle_suite, const std::string& libelle)
{
    return {std::make_shared<const StepItem>(
                StepItem{.cle = F2 + "|" + champ, .champ = champ, .fiche = F2, .libelle = libelle}),
            cle_suite};
}

const std::vector<std::pair<std::string, std::vector<Question>>>& questions()
{
    static const std::vector<std::pair<std::string, std::vector<Question>>> table {
        {"Principes du traitement",
         {ferme(F2, "compréhension", "Sait comment fonctionne l'asthme ?",
                {"Les bronches sont enflammées en permanence, même les jours sans gêne : l'asthme est une maladie "
                 "chronique.",
                 "Au contact d'un irritant, les muscles se contractent, la paroi gonfle et le mucus bouche le passage "
                 "de l'air.",
                 "Faire reformuler par le patient avec ses mots : c'est ce qui valide la compréhension."}),
          ferme(F2, "nommer", "Nomme et distingue son traitement de fond et celui de crise ?",
                {"Poser les deux boîtes côte à côte et les faire nommer par le patient.",
                 "Repère simple : le fond se prend tous les jours à heure fixe, la crise seulement quand la gêne est "
                 "là.",
                 "Écrire les deux noms sur le plan de prise avant qu'il ne reparte."}),
          ferme(F2, "agir", "Sait comment agit chacun de ses deux traitements ?",
                {"Le traitement de fond calme l'inflammation : il faut 7 à 14 jours pour en ressentir les premiers "
                 "bienfaits, et il se poursuit même quand tout va bien.",
                 "Le traitement de crise ouvre les bronches en 5 à 10 minutes : il soulage l'instant, il ne soigne "
                 "pas l'inflammation.",
                 "L'un ne remplace jamais l'autre."}),
          ferme(F2, "avoir sur lui", "Sait pourquoi garder son traitement de crise sur lui ?",
                {"La gêne peut survenir n'importe où : le traitement de crise suit le patient, sac, voiture, lieu de "
                 "travail, vacances.",
                 "Vérifier avec lui qu'il reste des doses : comparer la posologie et le compteur du dispositif.",
                 "Rappeler le bénéfice du fond : bien pris, il permet de vivre sans gêne respiratoire."}),
          ferme(F2, "cas", "Sait dans quels cas prendre son traitement de crise ?",
                {"Dès l'apparition des symptômes : oppression, sifflement, toux sèche, essoufflement.",
                 "Et avant un effort, si le prescripteur l'a prévu.",
                 "Jamais pour rattraper une prise de traitement de fond oubliée."})}},
        {"Technique d'inhalation et observance",
         {ferme(F3, "La technique est-elle acquise ?", "Technique correcte, vérifiée par démonstration devant vous ?",
                {"Faire la démonstration, puis faire refaire devant vous : c'est le seul moyen de juger, la "
                 "déclaration du patient ne suffit pas.",
                 "Souffler à fond hors de l'appareil, lèvres bien serrées sur l'embout, inspirer lentement et "
                 "profondément, retenir sa respiration environ 10 secondes.",
                 "Proposer une chambre d'inhalation si la coordination main-poumon n'est pas acquise."}),
          sans_champ(F3, "rincage", "Se rince la bouche après chaque prise de corticoïde inhalé ?",
                     {"Rincer la bouche et cracher après chaque prise du traitement de fond.",
                      "Sans ce geste : voix rauque, irritation de la gorge, mycose buccale.",
                      "Le présenter comme faisant partie de la prise, pas comme une option."}),
          ferme(F5, "importance", "A conscience de l'importance de l'observance ?",
                {"Le traitement de fond n'agit que s'il est pris quotidiennement, y compris en l'absence de "
                 "symptôme.",
                 "L'arrêter dès que ça va mieux laisse l'inflammation revenir, puis les crises.",
                 "Chercher l'obstacle réel : oubli, horaires, crainte des corticoïdes, sentiment d'inutilité quand "
                 "tout va bien."}),
          ferme(F5, "arret", "Aucune interruption, ou sait dire pourquoi il avait arrêté ?",
                {"Faire raconter l'épisode : boîte terminée, symptômes disparus, effet indésirable, lassitude.",
                 "C'est la raison de l'arrêt qui se travaille, pas l'arrêt lui-même.",
                 "À la reprise, on reprend la dose prescrite sans la doubler ; si l'arrêt a duré, en informer le "
                 "prescripteur."}),
          {std::make_shared<const StepItem>(StepItem{.cle = RAISON_ARRET,
                                                     .champ = ZONE_RAISON,
                                                     .fiche = F5,
                                                     .libelle = "Raison de l'arrêt, s'il y a eu une interruption",
                                                     .ouvert = true,
                                                     .exemple = "Ex : boîte terminée, plus aucun symptôme, voix "
                                                                "rauque",
                                                     .longueur_max = LIMITE_RAISON,
                                                     // the reason told is what the toggle asks for
                                                     .detaille = F5 + "|arret"})},
          sans_champ(F5, "secours", "Traitement de crise : moins de 3 fois/semaine hors effort ?",
                     {"Compter avec lui les prises de la semaine écoulée, effort mis à part.",
                      "Au-delà, l'asthme n'est pas contrôlé : c'est le traitement de fond qu'il faut revoir, pas la "
                      "dose de secours.",
                      "Le signaler au prescripteur et refaire un point sur la technique et les prises "
                      "quotidiennes."})}},
        {"Suites à donner",
         {suite("Présence", "presence", "Présence d'un accompagnant à l'entretien suivant."),
          suite("Orientation", "orientation", "Orientation du patient vers le prescripteur."),
          suite("Prise de contact", "contact", "Prise de contact avec le prescripteur.")}},
    };
    return table;
}

const std::vector<std::pair<std::string, StepItems>>& groupes()
{
    static const std::vector<std::pair<std::string, StepItems>> table = util::groupes_de(questions());
    return table;
}

const std::map<std::string, std::vector<std::string>>& champs_suite()
{
    static const std::map<std::string, std::vector<std::string>> table{
        {"presence", {"Présence"}},
        {"orientation", {"Orientation"}},
        {"contact", {"Prise de contact", "Contact"}},
    };
    return table;
}

const std::map<QuestionKey, std::string>& court_de()
{
    static const std::map<QuestionKey, std::string> table{
        {F2 + "|compréhension", "mécanismes de l'asthme"},
        {F2 + "|nommer", "distinction fond / crise"},
        {F2 + "|agir", "mode d'action des deux traitements"},
        {F2 + "|avoir sur lui", "traitement de crise toujours sur soi"},
        {F2 + "|cas", "quand prendre le traitement de crise"},
        {F3 + "|La technique est-elle acquise ?", "technique d'inhalation"},
        {F3 + "#rincage", "rinçage de bouche après le corticoïde"},
        {F5 + "|importance", "importance des prises quotidiennes"},
        {F5 + "|arret", "raison de l'interruption passée"},
        {F5 + "#secours", "recours trop fréquent au traitement de crise"},
    };
    return table;
}

const std::map<FormId, std::string>& titre_fiche()
{
    static const std::map<FormId, std::string> table{
        {F2, "principes du traitement"}, {F3, "technique d'inhalation"}, {F5, "observance"}};
    return table;
}

// Beginnings of lower-cased zone names and their limits, the first match winning.
constexpr std::array<std::pair<const char*, int>, 7> LIMITES{{
    {"synth", 300},
    {"appr", 300},
    {"conclusion", 260},
    {"remarques", 500},
    {"la raison", LIMITE_RAISON},
    {"sujet de l", 150},
    {"contact avec le m", 150},
}};

// The questions of the step or of one form, the follow-ups excepted, in panel order.
StepItems items(const std::optional<FormId>& fiche = std::nullopt)
{
    StepItems out;
    for (const auto& [title, list] : questions()) {
        for (const Question& q : list) {
            if (!q.suite && (!fiche || q.item->fiche == *fiche)) {
                out.push_back(q.item);
            }
        }
    }
    return out;
}

// The short labels of the closed questions not answered yes, in panel order.
std::vector<std::string> manques(const StepItems& questions_fermees, const Answers& rep)
{
    std::vector<std::string> out;
    for (const StepItemRef& item : questions_fermees) {
        if (!item->ouvert && !reponse::oui(rep, item->cle)) {
            out.push_back(court_de().at(item->cle));
        }
    }
    return out;
}

std::string bilan(const FormId& fiche, const Answers& rep)
{
    std::size_t fermes = 0;
    for (const StepItemRef& item : items(fiche)) {
        fermes += item->ouvert ? 0 : 1;
    }
    if (fermes == 0) {
        return {};
    }
    const std::vector<std::string> gaps = manques(items(fiche), rep);
    const std::string tete = std::to_string(fermes - gaps.size()) + "/" + std::to_string(fermes) + " acquis.";
    return gaps.empty() ? tete + " Points de la fiche tous maîtrisés."
                        : tete + " À renforcer : " + reponse::joindre(gaps, " ; ") + ".";
}

std::string synthese(const StepFormData& data, const FormId& fiche)
{
    std::vector<std::string> parts{"Entretien 2 asthme - " + titre_fiche().at(fiche) + " - "
                                   + reponse::date_jjmmaaaa(data)};
    if (!data.texte("molecule").empty()) {
        parts.push_back("traitement de fond : " + data.texte("molecule"));
    }
    if (data.billing_code && !data.billing_code->empty()) {
        parts.push_back("acte " + *data.billing_code);
    }
    return reponse::joindre(parts, " - ") + ".";
}

std::string trimmed(const std::string& texte)
{
    return QString::fromStdString(texte).trimmed().toStdString();
}

// The notes in a zone of `limite` characters, each keeping its share when they do not all fit.
std::string conclusion_ecrite(const StepFormData& data, int limite)
{
    return util::zone_partagee({trimmed(data.note("conclusions")), trimmed(data.note("actions"))}, " ", limite);
}

std::string sujet_contact(const Answers& rep)
{
    if (!reponse::oui(rep, CONTACT)) {
        return {};
    }
    std::vector<std::string> gaps = manques(items(), rep);
    if (gaps.empty()) {
        return {};
    }
    gaps.resize(std::min<std::size_t>(gaps.size(), 3));
    return "À évoquer : " + reponse::joindre(gaps, " ; ") + ".";
}

void reporter_suites(const Answers& rep, const std::map<std::string, std::vector<std::string>>& etats,
                     FormValues& out)
{
    for (const auto& [title, list] : questions()) {
        for (const Question& q : list) {
            if (!q.suite) {
                continue;
            }
            for (const std::string& champ : champs_suite().at(*q.suite)) {
                if (etats.contains(champ)) {
                    out[champ] = *util::cocher(etats, champ, reponse::oui(rep, q.item->cle));
                    break;
                }
            }
        }
    }
}

// The limit of a zone by the beginning of its name; nothing for a zone without one.
std::optional<int> limite_de(const std::string& champ)
{
    const std::string nom = QString::fromStdString(champ).toLower().toStdString();
    for (const auto& [debut, limite] : LIMITES) {
        if (nom.starts_with(debut)) {
            return limite;
        }
    }
    return std::nullopt;
}

std::string borner(const std::string& champ, const std::string& texte)
{
    const std::optional<int> limite = limite_de(champ);
    return limite ? util::court(texte, *limite) : texte;
}

class EtapeAsthmeE2 : public StepModule {
public:
    StepSpec construire_etape() const override { return util::construire(TITRE, {F2, F3, F5}, groupes(), true); }

    FormValues valeurs(const Answers& rep, const StepFormData& data, const std::vector<CatalogueField>& catalogue,
                       const FormId& fiche) const override
    {
        const auto etats = util::etats_par_champ(catalogue);
        FormValues out = FormValues::object();
        for (const StepItemRef& item : items(fiche)) {
            if (!item->champ || item->ouvert) {
                continue;
            }
            if (const auto state = util::cocher(etats, *item->champ, reponse::oui(rep, item->cle))) {
                out[*item->champ] = *state;
            }
        }
        reporter_suites(rep, etats, out);
        const std::string appreciation = bilan(fiche, rep);
        const std::string synth = synthese(data, fiche);
        const std::string sujet = sujet_contact(rep);
        const std::string raison = trimmed(reponse::texte(rep, RAISON_ARRET));
        for (const CatalogueField& field : catalogue) {
            if (requis(field.nature, "nature") != "texte") {
                continue;
            }
            const std::string& type = requis(field.type, "type");
            const std::string& champ = requis(field.champ, "champ");
            if (type == "Button") {
                continue;
            }
            const std::string nom = QString::fromStdString(champ).toLower().toStdString();
            std::string texte;
            if (nom.starts_with("synth")) {
                texte = synth;
            } else if (nom.starts_with("appr")) {
                texte = appreciation;
            } else if (nom.starts_with("conclusion") || nom.starts_with("remarques")) {
                // Already held to the zone's limit, the notes sharing it.
                if (const std::string notes = conclusion_ecrite(data, limite_de(champ).value_or(0)); !notes.empty()) {
                    out[champ] = notes;
                }
                continue;
            } else if (nom.starts_with("la raison")) {
                texte = fiche == F5 ? raison : std::string();
            } else if (nom.starts_with("sujet de l") || nom.starts_with("contact avec le m")) {
                texte = sujet;
            }
            if (!texte.empty()) {
                out[champ] = borner(champ, texte);
            }
        }
        return out;
    }
};

} // namespace

} // namespace velmora::ameli::module_asthme_e2

namespace velmora::ameli {

std::shared_ptr<const StepModule> etape_asthme_e2()
{
    return std::make_shared<const module_asthme_e2::EtapeAsthmeE2>();
}

} // namespace velmora::ameli
