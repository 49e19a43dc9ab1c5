#include "ameli/ameli_etape_aod_e3.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "ameli/ameli_util.h"
#include "ameli/step_answers.h"
#include "ameli/unicode_forms.h"

namespace velmora::ameli {

std::string cle_nom_lisible(const std::string& nom)
{
    if (nom.empty()) {
        return {};
    }
    QString text = QString::fromStdString(nom);
    text.replace(QChar(0x2019), QLatin1Char('\''));
    const QString decomposed = nfd(text.toLower());
    QString kept;
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing) {
            kept.append(c);
        }
    }
    return collapse_spaces(kept).toStdString();
}

} // namespace velmora::ameli

namespace velmora::ameli::module_aod_e3 {

namespace {

const char* const TITRE = "Entretien 3 — Effets, vie quotidienne et conclusions";
const FormId EFFETS = "aod/04_effets";
const FormId VIE = "aod/05_vie_quotidienne";
const FormId CONCL = "aod/06_conclusion";
constexpr int LIMITE_DEFAUT = 320;
// The lists typed under a question: signs felt, other treatments, self-medication.
constexpr int LIMITE_LISTE = 240;

using Cible = std::pair<FormId, std::string>;

struct Question {
    StepItemRef item;
    std::optional<std::string> savoir{};
    std::vector<Cible> aussi{};
};

Question q(const QuestionKey& cle, const std::optional<std::string>& champ, const FormId& fiche,
           const std::optional<std::string>& savoir, const std::string& libelle, std::vector<std::string> aide = {},
           std::vector<Cible> aussi = {})
{
    return {std::make_shared<const StepItem>(
                StepItem{.cle = cle, .champ = champ, .fiche = fiche, .libelle = libelle, .aide = std::move(aide)}),
            savoir, std::move(aussi)};
}

// A list typed under a question: its text prints in `zone`, and a filled list ticks the box `champ`.
Question ouvert(const QuestionKey& cle, const std::string& champ, const std::string& zone, const std::string& libelle,
                const std::string& exemple)
{
    return {std::make_shared<const StepItem>(StepItem{.cle = cle,
                                                      .champ = champ,
                                                      .fiche = EFFETS,
                                                      .libelle = libelle,
                                                      .ouvert = true,
                                                      .exemple = exemple,
                                                      .longueur_max = LIMITE_LISTE,
                                                      .zone = zone}),
            std::nullopt,
            {}};
}

Question oui_ouvre(Question question)
{
    StepItem item = *question.item;
    item.aide_si = "oui";
    question.item = std::make_shared<const StepItem>(std::move(item));
    return question;
}

const std::vector<std::pair<std::string, std::vector<Question>>>& questions()
{
    static const std::vector<std::pair<std::string, std::vector<Question>>> table{
        {"Effets du traitement et interactions",
         {q("surdosage", "signe de surdosage", EFFETS, "signes de saignement et conduite à tenir",
            "Connaît les signes de saignement et quoi faire ?",
            {"Signes banals : saignement des gencives ou du nez, bleus inhabituels, règles très abondantes.",
             "Signes inquiétants : sang dans les urines ou les selles, selles noires, vomissements sanglants, fatigue "
             "ou pâleur inexpliquée.",
             "Contacter le médecin ; si le saignement ne s'arrête pas, appeler le 15."}),
          ouvert("signes_ressentis", "ressenti des signes", "SI oui, lesquels signes",
                 "Signes déjà ressentis (lesquels ?)",
                 "gencives qui saignent depuis 15 jours"),
          q("sousdosage", "signes de sous-dosage", EFFETS, "signes de caillot et appel du 15",
            "Connaît les signes d'un caillot et l'urgence ?",
            {"Le sous-dosage se voit au caillot : jambe douloureuse, gonflée et chaude, essoufflement brutal, "
             "douleur dans la poitrine.",
             "AVC : mal de tête violent, bouche déformée, faiblesse d'un côté, trouble de la parole ou de la vision.",
             "Ce sont des urgences : appeler le 15, sans attendre."}),
          ouvert("autres_traitements", "autre traitement que AOD", "SI oui, lesquels trairtements",
                 "Autres traitements, hors AOD (lesquels ?)",
                 "amiodarone, antifongique, antidépresseur..."),
          q("connait_ci", "medocs contres indiqués", EFFETS, "existence de médicaments à éviter",
            "Sait que des médicaments sont à éviter avec l'AOD ?",
            {"Aspirine et anti-inflammatoires (ibuprofène, kétoprofène) majorent le risque hémorragique.",
             "Le millepertuis diminue l'efficacité de l'AOD ; certains antifongiques et antiviraux l'augmentent.",
             "La règle simple : rien de nouveau sans avis du médecin ou du pharmacien, même sans ordonnance."}),
          q("cite_ci", "citer des contres indiqués", EFFETS, "citer aspirine, ibuprofène, millepertuis",
            "Peut en citer d'usage courant (aspirine, ibuprofène) ?",
            {"Retenir au minimum : pas d'aspirine ni d'ibuprofène sans avis.",
             "Le paracétamol reste l'antalgique de première intention, à dose usuelle.",
             "Pas de millepertuis, y compris en tisane ou en gélule."}),
          ouvert("automedication", "Medocs armoire a pharmacie", "SI oui, lesquels pharmacie",
                 "Médicaments pris sans avis (lesquels ?)",
                 "ibuprofène, aspirine, tisane..."),
          oui_ouvre(q("interaction_reperee", std::nullopt, FormId(), std::nullopt,
                      "Avez-vous repéré une interaction médicamenteuse ?",
                      {"Noter laquelle dans « Points de vigilance » : c'est ce texte qui part sur la fiche "
                       "officielle.",
                       "Si l'association est contre-indiquée, cocher aussi « Prise de contact avec le prescripteur » "
                       "plus bas.",
                       "Rappeler au patient de ne rien ajouter sans avis, parapharmacie comprise."})),
          q("injection_im", "injections intramusculaires", EFFETS, "contre-indication des injections intramusculaires",
            "Sait que l'injection intramusculaire est interdite ?",
            {"Toute injection intramusculaire est contre-indiquée sous anticoagulant : risque d'hématome profond.",
             "Les injections sous-cutanées, elles, restent autorisées.",
             "Le patient doit signaler son AOD avant tout geste : infirmier, dentiste, vaccination."})}},
        {"Vie quotidienne et alimentation",
         {q("poids", "Le patient connait il son poids", VIE, "surveillance du poids",
            "Connaît son poids et sait pourquoi le surveiller ?",
            {"Le poids intervient dans le choix de la dose de l'AOD.",
             "En dessous de 50 à 60 kg, le risque de saignement augmente : le poids se surveille et se signale.",
             "Proposer une pesée à l'officine et de la noter."}),
          q("perte_poids", "Alerte-t-il bien son médecin", VIE, "alerte du médecin en cas de perte de poids",
            "Alerte son médecin en cas de perte de poids ?",
            {"Toute perte de poids notable, surtout rapide, se signale au médecin.",
             "La dose peut demander à être revue, et la fonction rénale recontrôlée."}),
          q("precautions", "Précautions à prendre", VIE, "précautions contre les saignements",
            "Connaît les précautions contre les saignements ?",
            {"Rasoir électrique plutôt que lame, brosse à dents souple, gants pour le jardinage et le bricolage.",
             "Prudence avec les objets coupants, les escabeaux et les sports de contact.",
             "Un saignement qui persiste après 10 minutes de compression justifie un avis."}),
          q("citer3", "En citer 3", VIE, "citer 3 précautions concrètes", "Peut en citer au moins 3 ?",
            {"Faire citer trois précautions concrètes : ce sont celles-là qui restent en mémoire.",
             "Compléter seulement ce qui manque plutôt que de tout redire."}),
          q("complements", "Compléments alimentaires", VIE, "compléments alimentaires et plantes",
            "Sait qu'il ne prend ni complément ni plante sans avis ?",
            {"Ni millepertuis, ni tisane, ni complément alimentaire ou huile essentielle sans avis : plusieurs "
             "modifient l'effet de l'AOD.",
             "Le rappeler avant tout achat, y compris en parapharmacie ou sur internet.",
             "Aucun aliment n'est interdit sous AOD : il n'y a pas de régime vitamine K comme avec les AVK."}),
          q("prevenir", "Prévenir qu'il consulte", VIE, "signaler l'AOD à tout soignant",
            "Prévient les soignants qu'il est sous AOD ?",
            {"Chaque soignant doit le savoir AVANT tout geste.",
             "Cela vaut aussi pour le dentiste, l'infirmier, le pédicure-podologue et le kinésithérapeute."}),
          q("carte", "Présente-t-il sa carte AOD", VIE, "présentation de la carte AOD",
            "Leur présente toujours sa carte AOD ?",
            {"La carte se présente d'emblée, sans attendre qu'on la demande.",
             "La garder avec la carte Vitale ; l'officine peut en fournir une."})}},
        {"Conclusion et suites à donner",
         {oui_ouvre(q("questions", "Questions effets", CONCL, std::nullopt,
                      "Le patient a-t-il des questions en fin de séquence ?",
                      {"Noter la question dans « Conclusions » : elle est reprise telle quelle sur la fiche de "
                       "conclusions.",
                       "Si elle dépasse le conseil pharmaceutique, cocher « Orientation vers le prescripteur »."},
                      {{CONCL, "Questions vie"}, {CONCL, "Questions fin programme"}})),
          q("accompagnant", "Présence d'un accompagnant", EFFETS, std::nullopt,
            "Présence d'un accompagnant pour l'entretien suivant.", {},
            {{VIE, "Présence d'un accompagnant"},
             {CONCL, "Présence d'un accompagnant effet"},
             {CONCL, "Présence d'un accompagnant vie"}}),
          q("orientation", "Orientation du patient", EFFETS, std::nullopt, "Orientation du patient vers le prescripteur.",
            {},
            {{VIE, "Orientation du patient"}, {CONCL, "Orientation du patient effet"}, {CONCL, "Orientation du patient vie"}}),
          q("contact", "Prise de contact", EFFETS, std::nullopt, "Prise de contact avec le prescripteur.", {},
            {{VIE, "Prise de contact"}, {CONCL, "Prise de contact effet"}, {CONCL, "Prise de contact vie"}})}},
    };
    return table;
}

const std::vector<std::pair<std::string, StepItems>>& groupes()
{
    static const std::vector<std::pair<std::string, StepItems>> table = [] {
        std::vector<std::pair<std::string, StepItems>> out;
        for (const auto& [title, list] : questions()) {
            StepItems items;
            for (const Question& question : list) {
                items.push_back(question.item);
            }
            out.emplace_back(title, std::move(items));
        }
        return out;
    }();
    return table;
}

int limite(const std::string& nom)
{
    static const std::map<std::string, int> table{
        {"si oui, lesquels signes", LIMITE_LISTE},
        {"si oui, lesquels trairtements", LIMITE_LISTE},
        {"si oui, lesquels pharmacie", LIMITE_LISTE},   {"interactions medicamenteuses", 240},
        {"sujet de l'echange", 200},           {"tx effets", 240},
        {"tx vie", 240},                       {"tx fin", 240},
    };
    const auto it = table.find(cle_nom_lisible(nom));
    return it == table.end() ? LIMITE_DEFAUT : it->second;
}

// A filled free input or a true toggle.
bool oui(const Answers& rep, const QuestionKey& cle)
{
    const auto it = rep.find(cle);
    if (it == rep.end()) {
        return false;
    }
    if (const std::string* text = std::get_if<std::string>(&it->second)) {
        return !QString::fromStdString(*text).trimmed().isEmpty();
    }
    return std::get<bool>(it->second);
}

std::string texte_de(const Answers& rep, const QuestionKey& cle)
{
    const auto it = rep.find(cle);
    if (it == rep.end()) {
        return {};
    }
    const std::string* text = std::get_if<std::string>(&it->second);
    return text == nullptr ? std::string() : QString::fromStdString(*text).trimmed().toStdString();
}

std::string zone(const StepFormData& data, const std::string& key)
{
    return QString::fromStdString(data.note(key)).trimmed().toStdString();
}

// Export values sorted as text: yes the first ("0"), no the last.
std::optional<std::string> case_de(const std::map<std::string, std::vector<std::string>>& etats,
                                   const std::string& champ, bool favorable)
{
    const auto it = etats.find(champ);
    if (it == etats.end() || it->second.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> sorted = it->second;
    std::sort(sorted.begin(), sorted.end());
    return favorable ? sorted.front() : sorted.back();
}

std::string appreciation(const Answers& rep, const FormId& fiche)
{
    int total = 0;
    int acquired = 0;
    std::vector<std::string> manques;
    for (const auto& group : questions()) {
        for (const Question& question : group.second) {
            if (!question.savoir || question.item->fiche != fiche) {
                continue;
            }
            ++total;
            if (reponse::oui(rep, question.item->cle)) {
                ++acquired;
            } else {
                manques.push_back(*question.savoir);
            }
        }
    }
    const std::string head = std::to_string(acquired) + "/" + std::to_string(total) + " acquis.";
    return manques.empty() ? head + " Tous les points de la fiche sont maîtrisés."
                           : head + " A renforcer : " + reponse::joindre(manques, " ; ") + ".";
}

std::string synthese(const StepFormData& data, const std::string& theme)
{
    const std::string molecule = data.texte("molecule");
    const std::string code = data.billing_code.value_or("");
    std::string out = reponse::joindre({"Entretien " + theme + " du " + reponse::date_jjmmaaaa(data),
                                        molecule.empty() ? "" : "AOD : " + molecule, code.empty() ? "" : "acte " + code},
                                       " - ")
                      + ".";
    const std::string actions = data.note("actions");
    return actions.empty() ? out : out + " Conseils délivrés : " + actions;
}

// Whether the toggle was left untouched while the note its help sends the pharmacist to holds text: the note
// may say what the toggle asks, so no sentence says that nothing was found.
bool note_sans_reponse(const Answers& rep, const StepFormData& data, const QuestionKey& cle, const std::string& note)
{
    return !util::reponse_donnee(data, rep, cle) && !zone(data, note).empty();
}

std::string interactions(const Answers& rep, const StepFormData& data)
{
    if (!reponse::oui(rep, "interaction_reperee")) {
        return note_sans_reponse(rep, data, "interaction_reperee", "alertes")
            ? std::string()
            : "Aucune interaction médicamenteuse repérée lors de cet entretien.";
    }
    return reponse::joindre({"Interaction repérée avec l'AOD.", zone(data, "alertes")}, " ");
}

std::string questions_patient(const Answers& rep, const StepFormData& data)
{
    if (reponse::oui(rep, "questions")) {
        return zone(data, "conclusions");
    }
    return note_sans_reponse(rep, data, "questions", "conclusions") ? std::string()
                                                                    : "Aucune question ni remarque du patient.";
}

std::string sujet_echange(const Answers& rep, const StepFormData& data)
{
    if (!reponse::oui(rep, "contact")) {
        return {};
    }
    const std::string alertes = zone(data, "alertes");
    return alertes.empty() ? zone(data, "conclusions") : alertes;
}

std::vector<std::pair<std::string, std::string>> textes(const Answers& rep, const StepFormData& data,
                                                        const FormId& fiche)
{
    const std::string remarques = zone(data, "conclusions");
    const std::string jour = reponse::date_jjmmaaaa(data);
    const std::string effets = "effets du traitement et interactions";
    const std::string vie = "vie quotidienne et alimentation";
    if (fiche == EFFETS) {
        return {{"SI oui, lesquels signes", texte_de(rep, "signes_ressentis")},
                {"SI oui, lesquels trairtements", texte_de(rep, "autres_traitements")},
                {"SI oui, lesquels pharmacie", texte_de(rep, "automedication")},
                {"interactions medicamenteuses", interactions(rep, data)},
                {"Remarques/Questions patien", remarques},
                {"Synthèse de l'entretien et duré", synthese(data, effets)},
                {"Appréciation sur le niveau de connaissance du patient", appreciation(rep, EFFETS)},
                {"Sujet de l'echange", sujet_echange(rep, data)}};
    }
    if (fiche == VIE) {
        return {{"Remarques/Questions patient", remarques},
                {"Synthèse de l'entretien et durée", synthese(data, vie)},
                {"Appréciation sur le niveau de connaissance du patient", appreciation(rep, VIE)},
                {"Sujet de l'echange", sujet_echange(rep, data)}};
    }
    const std::string questions_text = questions_patient(rep, data);
    return {{"Tx effets", questions_text},
            {"Date effets", jour},
            {"Tx vie", questions_text},
            {"Date vie", jour},
            {"Tx fin", questions_text},
            {"Date fin", jour},
            {"Synthèse entretien effet", synthese(data, effets)},
            {"Date effet", jour},
            {"Appréciation connaissance effet", appreciation(rep, EFFETS)},
            {"Synthèse entretien vie", synthese(data, vie)},
            {"Date vi", jour},
            {"Appréciation connaissance vie", appreciation(rep, VIE)}};
}

class EtapeAodE3 : public StepModule {
public:
    StepSpec construire_etape() const override
    {
        return util::construire(TITRE, {EFFETS, VIE, CONCL}, groupes(), false);
    }

    FormValues valeurs(const Answers& rep, const StepFormData& data, const std::vector<CatalogueField>& catalogue,
                       const FormId& fiche) const override
    {
        std::map<std::string, std::string> officiel;
        for (const CatalogueField& field : catalogue) {
            if (field.champ) {
                officiel[cle_nom_lisible(*field.champ)] = *field.champ;
            }
        }
        const auto resoudre = [&](const std::string& lisible) -> std::optional<std::string> {
            const auto it = officiel.find(cle_nom_lisible(lisible));
            return it == officiel.end() ? std::nullopt : std::optional(it->second);
        };
        const auto etats = util::etats_par_champ(catalogue);
        FormValues out = FormValues::object();
        for (const auto& group : questions()) {
            for (const Question& question : group.second) {
                std::vector<Cible> cibles;
                if (question.item->champ) {
                    cibles.emplace_back(question.item->fiche, *question.item->champ);
                }
                cibles.insert(cibles.end(), question.aussi.begin(), question.aussi.end());
                for (const auto& [form, lisible] : cibles) {
                    if (form != fiche) {
                        continue;
                    }
                    if (const auto nom = resoudre(lisible)) {
                        if (const auto value = case_de(etats, *nom, oui(rep, question.item->cle))) {
                            out[*nom] = *value;
                        }
                    }
                }
            }
        }
        for (const auto& [lisible, text] : textes(rep, data, fiche)) {
            const auto nom = resoudre(lisible);
            if (!nom || text.empty()) {
                continue;
            }
            out[*nom] = util::court(util::sans_typographie(text), limite(lisible));
        }
        return out;
    }
};

} // namespace

} // namespace velmora::ameli::module_aod_e3

namespace velmora::ameli {

std::shared_ptr<const StepModule> etape_aod_e3()
{
    return std::make_shared<const module_aod_e3::EtapeAodE3>();
}

} // namespace velmora::ameli
