#include "ameli/ameli_etape_avk_e3.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <QString>

#include "ameli/ameli_util.h"
#include "ameli/step_answers.h"

namespace velmora::ameli::module_avk_e3 {

namespace {

const char* const TITRE = "Entretien 3 \u2014 Effets, vie quotidienne et conclusions";
const FormId F_EFF = "avk/04_effets";
const FormId F_VIE = "avk/05_vie_quotidienne";
const FormId F_CON = "avk/06_conclusion";

// Characters allowed in each text zone.
constexpr int LIM_SIGNES = 230;
constexpr int LIM_TRAITEMENTS = 380;
constexpr int LIM_REMARQUES = 900;
constexpr int LIM_SYNTHESE = 420;
constexpr int LIM_APPRECIATION = 460;
constexpr int LIM_ECHANGE = 200;
constexpr int LIM_CONCLUSION_TX = 230;
constexpr int LIM_CONCLUSION_SYNTHESE = 460;
constexpr int LIM_CONCLUSION_APPRECIATION = 520;

const char* const THEME_EFFETS = "effets du traitement";
const char* const THEME_VIE = "vie quotidienne et alimentation";

const char* const SANS_INTERACTION =
    "Aucun autre traitement ni automédication déclarés : pas d'interaction identifiée.";

// The answers that declare another treatment or self-medication: the two toggles and their typed lists.
constexpr std::array<const char*, 4> DECLARATIONS_TRAITEMENT {"autres_traitements", "liste_traitements", "armoire",
                                                              "liste_automedication"};

using Cible = std::pair<FormId, std::string>;

// A question of the step and the further fields its answer feeds the same way as its own.
struct Question {
    StepItemRef item;
    std::vector<Cible> aussi{};
};

// A knowledge question: its help opens on "non".
Question savoir(const QuestionKey& cle, const FormId& fiche, const std::string& champ, const std::string& libelle,
                const std::string& connaissance, std::vector<std::string> aide, std::vector<Cible> aussi = {})
{
    return {std::make_shared<const StepItem>(StepItem{.cle = cle,
                                                      .champ = champ,
                                                      .fiche = fiche,
                                                      .libelle = libelle,
                                                      .aide = std::move(aide),
                                                      .connaissance = connaissance}),
            std::move(aussi)};
}

// A question whose help opens on "oui".
Question si_oui(const QuestionKey& cle, const FormId& fiche, const std::string& champ, const std::string& libelle,
                std::vector<std::string> aide, std::vector<Cible> aussi = {})
{
    return {std::make_shared<const StepItem>(StepItem{.cle = cle,
                                                      .champ = champ,
                                                      .fiche = fiche,
                                                      .libelle = libelle,
                                                      .aide = std::move(aide),
                                                      .aide_si = "oui"}),
            std::move(aussi)};
}

// A free input of at most `longueur_max` characters.
Question saisie(const QuestionKey& cle, const FormId& fiche, const std::string& champ, const std::string& libelle,
                const std::string& exemple, int longueur_max, std::vector<Cible> aussi = {})
{
    return {std::make_shared<const StepItem>(StepItem{.cle = cle,
                                                      .champ = champ,
                                                      .fiche = fiche,
                                                      .libelle = libelle,
                                                      .ouvert = true,
                                                      .exemple = exemple,
                                                      .longueur_max = longueur_max}),
            std::move(aussi)};
}

// The free input "Si oui, lesquels" under the toggle `detaille`: the list typed declares that toggle yes.
Question lesquels(const QuestionKey& cle, const QuestionKey& detaille, const std::string& champ,
                  const std::string& exemple)
{
    return {std::make_shared<const StepItem>(StepItem {.cle = cle,
                                                       .champ = champ,
                                                       .fiche = F_EFF,
                                                       .libelle = "Si oui, lesquels",
                                                       .ouvert = true,
                                                       .exemple = exemple,
                                                       .longueur_max = LIM_TRAITEMENTS,
                                                       .detaille = detaille})};
}

// A follow-up toggle without help, asked on the effects form and reported on the two others.
Question suite(const QuestionKey& cle, const std::string& champ, const std::string& libelle,
               std::vector<Cible> aussi)
{
    return {std::make_shared<const StepItem>(StepItem{.cle = cle, .champ = champ, .fiche = F_EFF, .libelle = libelle}),
            std::move(aussi)};
}

using Groupes = std::vector<std::pair<std::string, std::vector<Question>>>;

const Groupes& questions()
{
    static const Groupes table {
        {"Effets du traitement \u2014 signes d'alerte",
         {savoir("surdosage", F_EFF, "signe de surdosage",
                 "Connaît les signes d'un surdosage (saignements) et la conduite à tenir ?",
                 "signes de surdosage et conduite à tenir",
                 {"Faire citer : gencives qui saignent, saignement de nez, bleus inhabituels, urines foncées, selles "
                  "noires, règles très abondantes.",
                  "Conduite à tenir : appeler le médecin le jour même ; si le saignement ne s'arrête pas, appeler le "
                  "15.",
                  "Ne jamais arrêter l'AVK de sa propre initiative : c'est le médecin qui adapte la dose."}),
          si_oui("deja_ressenti", F_EFF, "ressenti signes", "A déjà ressenti l'un de ces signes de saignement ?",
                 {"Préciser la nature, la date et ce que le patient a fait : c'est ce que le médecin exploitera.",
                  "Le noter dans « Points de vigilance » en bas du panneau : le texte est reporté sur la fiche.",
                  "Un saignement même minime, mais répété, doit être signalé au prescripteur."}),
          savoir("sousdosage", F_EFF, "signes de sous-dosage",
                 "Connaît les signes d'un sous-dosage (caillot) et la conduite à tenir ?",
                 "signes de sous-dosage et conduite à tenir",
                 {"Jambe douloureuse, gonflée et chaude ; essoufflement brutal ; douleur dans la poitrine.",
                  "Troubles de la parole ou de la vue, faiblesse d'un côté du corps.",
                  "Ce sont des urgences : appeler le 15, sans attendre le prochain INR."})}},
        {"Interactions et contre-indications",
         {si_oui("autres_traitements", F_EFF, "autre traitement que AOD", "Prend d'autres traitements que son AVK ?",
                 {"Faire l'inventaire complet, y compris les ordonnances d'autres prescripteurs.",
                  "Millepertuis, antibiotiques et antifongiques modifient fortement l'INR.",
                  "Rappeler qu'un INR se contrôle 3 à 4 jours après tout ajout ou arrêt de médicament."}),
          lesquels("liste_traitements", "autres_traitements", "SI oui, lesquels trairtements 2",
                   "amiodarone, levothyrox - vide si aucun"),
          si_oui("armoire", F_EFF, "Medocs armoire a pharmacie",
                 "Prend parfois des médicaments de son armoire à pharmacie sans avis ?",
                 {"C'est la première source d'accident sous AVK : aspirine et ibuprofène traînent dans toutes les "
                  "armoires.",
                  "Proposer de vider l'armoire avec lui, ou au moins d'en écarter les anti-inflammatoires.",
                  "Règle simple à retenir : douleur ou fièvre, on prend du paracétamol et rien d'autre sans "
                  "demander."}),
          lesquels("liste_automedication", "armoire", "SI oui, lesquels pharmacie 2",
                   "ibuprofene, aspirine - vide si aucun"),
          savoir("contre_indiques", F_EFF, "citer des  contres indiqués",
                 "Peut citer des médicaments contre-indiqués avec son AVK ?", "médicaments contre-indiqués à connaître",
                 {"Retenir au minimum : ni aspirine ni ibuprofène sans avis, et pas de millepertuis.",
                  "Le paracétamol reste l'antalgique de première intention, à dose usuelle.",
                  "Miconazole (gel buccal, voie générale) : association contre-indiquée, y compris pour un simple "
                  "muguet."},
                 {{F_EFF, "medocs contres indiqués"}}),
          savoir("injection_im", F_EFF, "injections intramusculaires",
                 "Sait que toute injection intramusculaire est contre-indiquée ?",
                 "contre-indication des injections intramusculaires",
                 {"L'injection dans le muscle expose à un hématome profond : elle est contre-indiquée sous "
                  "anticoagulant.",
                  "La voie sous-cutanée reste possible ; le vaccin antigrippal peut donc être fait.",
                  "Le patient doit le signaler avant toute injection, y compris chez l'infirmier."})}},
        {"Vie quotidienne et alimentation",
         {savoir("precautions", F_VIE, "Citer", "Peut citer au moins 3 précautions contre le risque de saignement ?",
                 "précautions contre le risque hémorragique",
                 {"Rasoir électrique plutôt que lame, brosse à dents souple, gants pour le jardinage et le "
                  "bricolage.",
                  "Prudence avec les couteaux, les échelles et les sports de contact.",
                  "Compléter seulement ce qui manque : trois gestes concrets tiennent mieux en mémoire qu'une liste."},
                 {{F_VIE, "Risque"}}),
          savoir("alimentation", F_VIE, "Règles",
                 "Connaît les règles alimentaires et les aliments riches en vitamine K ?",
                 "alimentation et aliments riches en vitamine K",
                 {"Aucun aliment n'est interdit : c'est la régularité des quantités d'une semaine à l'autre qui "
                  "compte.",
                  "Les plus riches en vitamine K : choux, brocolis, épinards, laitue, tomates.",
                  "Alcool : consommation modérée et régulière, jamais d'excès ponctuel."}),
          savoir("complements", F_VIE, "Compléments", "Sait qu'il ne doit prendre ni tisane ni complément sans avis ?",
                 "tisanes et compléments alimentaires",
                 {"Le millepertuis diminue voire annule l'effet de l'AVK ; certaines tisanes et compléments apportent "
                  "de la vitamine K.",
                  "Le rappeler avant tout achat, y compris en parapharmacie ou sur internet.",
                  "La règle est simple : on demande d'abord au pharmacien ou au médecin."})}},
        {"Autres professionnels de santé",
         {saisie("autres_soignants", F_VIE, "Lesquels",
                 "Autres professionnels de santé qui le suivent - laisser vide si aucun.",
                 "dentiste, kiné, infirmière", LIM_SIGNES, {{F_VIE, "Suivi"}}),
          savoir("prevenir", F_VIE, "Prévenir", "Prévient chaque fois les soignants qu'il consulte qu'il est sous AVK ?",
                 "information des autres soignants",
                 {"Chaque soignant doit le savoir AVANT tout geste : dentiste, infirmier, kinésithérapeute, "
                  "pédicure-podologue.",
                  "Un détartrage ou un simple soin de pédicurie peut saigner longtemps.",
                  "Lui faire répéter la phrase à dire : « je prends un anticoagulant, un AVK »."}),
          savoir("carte", F_VIE, "Carte", "Présente toujours sa carte AVK aux professionnels de santé ?",
                 "présentation de la carte AVK",
                 {"La carte se présente d'emblée, sans attendre qu'on la demande.",
                  "La garder avec la carte Vitale : c'est là qu'on la cherche en urgence.",
                  "L'officine peut en remettre une si le patient ne l'a plus."}),
          savoir("changement", F_VIE, "Changement",
                 "Sait qu'il doit informer son médecin de toute intervention ou grossesse ?",
                 "information du médecin avant une intervention",
                 {"Extraction dentaire, petite chirurgie, coloscopie : le médecin décide d'un éventuel relais.",
                  "Ne jamais interrompre l'AVK de sa propre initiative avant un soin.",
                  "Grossesse ou projet de grossesse : les AVK sont contre-indiqués, en parler sans attendre."})}},
        {"Conclusions de la séquence",
         {si_oui("questions_patient", F_CON, "Questions fin programme",
                 "Le patient a posé des questions ou fait des remarques ?",
                 {"Reprendre la question à voix haute et y répondre avant de clore l'entretien.",
                  "La noter dans « Conclusions » en bas du panneau : le texte est reporté en face des entretiens "
                  "concernés.",
                  "Une question restée sans réponse claire justifie d'orienter vers le prescripteur."},
                 {{F_CON, "Questions effets"}, {F_CON, "Questions vie"}})}},
        {"Suites à donner",
         {suite("accompagnant", "Présence d\u2019un accompagnant",
                "Présence d'un accompagnant pour l'entretien suivant.",
                {{F_VIE, "accompagnant"},
                 {F_CON, "Présence d\u2019un accompagnant effet"},
                 {F_CON, "Présence d\u2019un accompagnant vie"}}),
          suite(
              "orientation", "Orientation du patient", "Orientation du patient vers le prescripteur.",
              {{F_VIE, "orientation"}, {F_CON, "Orientation du patient effet"}, {F_CON, "Orientation du patient vie"}}),
          suite("contact", "Prise de contact", "Prise de contact avec le prescripteur.",
                {{F_VIE, "contact"}, {F_CON, "Prise de contact effet"}, {F_CON, "Prise de contact vie"}})}},
    };
    return table;
}

const std::vector<std::pair<std::string, StepItems>>& groupes()
{
    static const std::vector<std::pair<std::string, StepItems>> table = util::groupes_de(questions());
    return table;
}

// Every question, group after group.
const std::vector<Question>& items()
{
    static const std::vector<Question> table = [] {
        std::vector<Question> out;
        for (const auto& [title, list] : questions()) {
            out.insert(out.end(), list.begin(), list.end());
        }
        return out;
    }();
    return table;
}

// The fields a question feeds: its own, then the further ones.
std::vector<Cible> cibles(const Question& q)
{
    std::vector<Cible> out;
    if (q.item->champ && !q.item->champ->empty()) {
        out.emplace_back(q.item->fiche, *q.item->champ);
    }
    out.insert(out.end(), q.aussi.begin(), q.aussi.end());
    return out;
}

bool vise(const Question& q, const FormId& fiche)
{
    for (const auto& [form, champ] : cibles(q)) {
        if (form == fiche) {
            return true;
        }
    }
    return false;
}

std::string trimmed(const std::string& text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

// Yes for a true toggle or a typed list that is not blank; an unanswered question is not yes.
bool oui(const Answers& rep, const QuestionKey& cle)
{
    const auto it = rep.find(cle);
    if (it == rep.end()) {
        return false;
    }
    if (const std::string* text = std::get_if<std::string>(&it->second)) {
        return !trimmed(*text).empty();
    }
    return std::get<bool>(it->second);
}

std::string synthese(const StepFormData& data, const std::string& theme)
{
    std::vector<std::string> parts{"Entretien " + theme + " du " + reponse::date_jjmmaaaa(data)};
    if (const std::string molecule = data.texte("molecule"); !molecule.empty()) {
        parts.push_back("AVK : " + molecule);
    }
    if (data.billing_code && !data.billing_code->empty()) {
        parts.push_back("acte " + *data.billing_code);
    }
    return reponse::joindre(parts, " - ") + ".";
}

// The knowledge points of a form acquired over those asked, with the points to reinforce; empty for a form
// without knowledge questions.
std::string appreciation(const Answers& rep, const FormId& fiche)
{
    std::size_t asked = 0;
    std::vector<std::string> missing;
    for (const Question& q : items()) {
        if (!q.item->connaissance || q.item->connaissance->empty() || !vise(q, fiche)) {
            continue;
        }
        ++asked;
        if (!oui(rep, q.item->cle)) {
            missing.push_back(*q.item->connaissance);
        }
    }
    if (asked == 0) {
        return {};
    }
    const std::string head = std::to_string(asked - missing.size()) + "/" + std::to_string(asked) + " acquis.";
    if (missing.empty()) {
        return head + " Points de la fiche tous maîtrisés.";
    }
    return head + " À renforcer : " + reponse::joindre(missing, ", ") + ".";
}

using Textes = std::vector<std::pair<std::string, std::string>>;

std::string liste(const Answers& rep, const QuestionKey& cle)
{
    return trimmed(reponse::texte(rep, cle));
}

Textes textes_effets(const Answers& rep, const StepFormData& data)
{
    Textes out;
    const std::string alertes = data.note("alertes");
    if (oui(rep, "deja_ressenti") && !alertes.empty()) {
        out.emplace_back("SI oui, lesquels signes 2", util::court(alertes, LIM_SIGNES));
    }
    if (const std::string typed = liste(rep, "liste_traitements"); !typed.empty()) {
        out.emplace_back("SI oui, lesquels trairtements 2", util::court(typed, LIM_TRAITEMENTS));
    }
    if (const std::string typed = liste(rep, "liste_automedication"); !typed.empty()) {
        out.emplace_back("SI oui, lesquels pharmacie 2", util::court(typed, LIM_TRAITEMENTS));
    }
    // Any treatment declared, by its toggle or by its typed list, leaves the finding to the pharmacist.
    if (std::ranges::none_of(DECLARATIONS_TRAITEMENT, [&rep](const char* cle) { return oui(rep, cle); })) {
        out.emplace_back("interactions medicamenteuses 2", SANS_INTERACTION);
    }
    if (const std::string conclusions = data.note("conclusions"); !conclusions.empty()) {
        out.emplace_back("Remarques/Questions patien 2", util::court(conclusions, LIM_REMARQUES));
    }
    out.emplace_back("Synthèse de l\u2019entretien et duré 2", util::court(synthese(data, THEME_EFFETS), LIM_SYNTHESE));
    out.emplace_back("Appréciation sur le niveau de connaissance du patient 2",
                     util::court(appreciation(rep, F_EFF), LIM_APPRECIATION));
    if (oui(rep, "contact")) {
        out.emplace_back("Date 2", reponse::date_jjmmaaaa(data));
        if (const std::string actions = data.note("actions"); !actions.empty()) {
            out.emplace_back("Sujet de l'echange 2", util::court(actions, LIM_ECHANGE));
        }
    }
    return out;
}

Textes textes_vie(const Answers& rep, const StepFormData& data)
{
    Textes out;
    if (const std::string typed = liste(rep, "autres_soignants"); !typed.empty()) {
        out.emplace_back("Lesquels", util::court(typed, LIM_SIGNES));
    }
    if (const std::string conclusions = data.note("conclusions"); !conclusions.empty()) {
        out.emplace_back("Remarques", util::court(conclusions, LIM_REMARQUES));
    }
    out.emplace_back("synthèse", util::court(synthese(data, THEME_VIE), LIM_SYNTHESE));
    out.emplace_back("Appréciation", util::court(appreciation(rep, F_VIE), LIM_APPRECIATION));
    if (oui(rep, "contact")) {
        out.emplace_back("Date", reponse::date_jjmmaaaa(data));
        if (const std::string actions = data.note("actions"); !actions.empty()) {
            out.emplace_back("echange", util::court(actions, LIM_ECHANGE));
        }
    }
    return out;
}

// Only the lines of the effects and daily-life interviews and of the close of the programme.
Textes textes_conclusion(const Answers& rep, const StepFormData& data)
{
    Textes out;
    const std::string date = reponse::date_jjmmaaaa(data);
    for (const char* champ : {"Date effets 2", "Date vie 2", "Date fin 2", "Date effet 2", "Date vi 2"}) {
        out.emplace_back(champ, date);
    }
    if (const std::string conclusions = data.note("conclusions");
        oui(rep, "questions_patient") && !conclusions.empty()) {
        const std::string tx = util::court(conclusions, LIM_CONCLUSION_TX);
        for (const char* champ : {"Tx effets 2", "Tx vie 2", "Tx fin 2"}) {
            out.emplace_back(champ, tx);
        }
    }
    out.emplace_back("Synthèse entretien effet 2", util::court(synthese(data, THEME_EFFETS), LIM_CONCLUSION_SYNTHESE));
    out.emplace_back("Synthèse entretien vie 2", util::court(synthese(data, THEME_VIE), LIM_CONCLUSION_SYNTHESE));
    if (const std::string text = appreciation(rep, F_EFF); !text.empty()) {
        out.emplace_back("Appréciation connaissance effet 2", util::court(text, LIM_CONCLUSION_APPRECIATION));
    }
    if (const std::string text = appreciation(rep, F_VIE); !text.empty()) {
        out.emplace_back("Appréciation connaissance vie 2", util::court(text, LIM_CONCLUSION_APPRECIATION));
    }
    return out;
}

class EtapeAvkE3 : public StepModule {
public:
    StepSpec construire_etape() const override { return util::construire(TITRE, {F_EFF, F_VIE, F_CON}, groupes()); }

    FormValues valeurs(const Answers& rep, const StepFormData& data, const std::vector<CatalogueField>& catalogue,
                       const FormId& fiche) const override
    {
        FormValues out = FormValues::object();
        if (fiche != F_EFF && fiche != F_VIE && fiche != F_CON) {
            return out;
        }
        const auto etats = util::etats_par_champ(catalogue);
        for (const Question& q : items()) {
            const bool yes = oui(rep, q.item->cle);
            for (const auto& [form, champ] : cibles(q)) {
                if (form != fiche) {
                    continue;
                }
                if (const std::optional<std::string> state = util::cocher(etats, champ, yes)) {
                    out[champ] = *state;
                }
            }
        }
        const Textes textes = fiche == F_EFF   ? textes_effets(rep, data)
                              : fiche == F_VIE ? textes_vie(rep, data)
                                               : textes_conclusion(rep, data);
        for (const auto& [champ, text] : textes) {
            out[champ] = text;
        }
        FormValues kept = FormValues::object();
        for (const auto& [champ, value] : out.items()) {
            if (value.is_string() && !value.get<std::string>().empty()) {
                kept[champ] = util::sans_typographie(value.get<std::string>());
            }
        }
        return kept;
    }
};

} // namespace

} // namespace velmora::ameli::module_avk_e3

namespace velmora::ameli {

std::shared_ptr<const StepModule> etape_avk_e3()
{
    return std::make_shared<const module_avk_e3::EtapeAvkE3>();
}

} // namespace velmora::ameli
