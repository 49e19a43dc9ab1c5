#include "ameli/ameli_etape_avk_e1.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "ameli/ameli_util.h"
#include "ameli/step_answers.h"
#include "ameli/step_table.h"
#include "ameli/zone_partagee.h"

namespace velmora::ameli::module_avk_e1 {

namespace {

const FormId F = "avk/01_evaluation";
const char* const TITRE = "Entretien 1 — Évaluation";
// The caregivers the patient names: the panel takes no longer list, and the form prints it whole.
constexpr int LIMITE_AUTRES_SOIGNANTS = 200;
const char* const OUBLI_DOSE = "QUoi faire en cas d'oubli de dose";
const char* const REGLE_OUBLI =
    "dose rattrapable jusqu'à 8 heures après l'heure habituelle ; au-delà, on passe la prise sans jamais doubler la "
    "suivante. Tout oubli est noté sur le carnet et signalé au prochain contrôle d'INR.";

const std::vector<TableGroup>& questions()
{
    static const std::vector<TableGroup> table{
        {"Le traitement et ses risques",
         {{"", "AVK", "Sait à quoi sert son traitement AVK ?", "rôle du traitement", "effets", std::nullopt,
           {"L'AVK fluidifie le sang pour empêcher la formation d'un caillot.",
            "Il ne soigne aucun symptôme et ne se ressent pas : c'est la prise de sang qui dit s'il agit bien.",
            "Faire reformuler le patient avec ses mots avant de passer à la suite."}},
          {"", "spécialité", "Sait pourquoi ce médicament précis lui a été prescrit ?", "indication de son AVK",
           "effets", std::nullopt,
           {"Faire dire l'indication en mots simples : fibrillation auriculaire, phlébite, embolie pulmonaire, valve "
            "cardiaque mécanique.",
            "Un patient qui sait pourquoi il prend son AVK l'arrête beaucoup moins souvent de lui-même."}},
          {"", "risques", "Sait citer les risques de son traitement ?", "risques du traitement", "effets",
           std::nullopt,
           {"Deux risques opposés : saigner si le sang est trop fluide, faire un caillot s'il ne l'est pas assez.",
            "Signes à connaître : saignement des gencives ou du nez, bleus inhabituels, urines foncées, selles "
            "noires.",
            "L'INR sert justement à rester entre les deux."}},
          {"", "biologique", "Sait que son traitement impose une prise de sang régulière ?", "surveillance par l'INR",
           "surveillance", std::nullopt,
           {"L'INR se contrôle au moins une fois par mois, et 3 à 4 jours après tout changement de traitement.",
            "C'est le seul moyen de savoir si la dose est bonne : rien ne se ressent, ni le surdosage ni le "
            "sous-dosage."}}}},
        {"Dose, prises et oublis",
         {{"", "dose", "Connaît la dose prescrite par son médecin ?", "dose prescrite", "observance", std::nullopt,
           {"Faire dire la dose exacte, en milligrammes et en nombre de comprimés.",
            "Attention aux comprimés sécables et aux doses différentes d'un jour à l'autre.",
            "Proposer d'écrire la dose en clair sur le carnet de suivi."}},
          {"", "Si oui, respect", "Respecte cette dose sans l'adapter lui-même ?", "respect de la dose",
           "observance", std::nullopt,
           {"Vérifier qu'aucune adaptation n'est faite après un résultat d'INR : seul le médecin change la dose.",
            "Ne jamais compenser un INR bas en doublant la prise du lendemain."}},
          {"", "Posologie médecin", "Connaît son schéma de prise, jours alternés compris ?", "schéma des prises",
           "observance", std::nullopt,
           {"Reprendre le rythme exact, y compris les schémas alternés : un jour un comprimé, le lendemain un demi.",
            "Proposer un plan de prise écrit ou un pilulier quand la dose change d'un jour à l'autre."}},
          {"", "heure de prise", "Prend son AVK tous les jours à la même heure ?", "prise à heure fixe",
           "observance", std::nullopt,
           {"L'AVK se prend tous les jours à la même heure, de préférence le soir.",
            "Le soir permet au médecin d'ajuster la dose le jour même, quand l'INR prélevé le matin lui parvient "
            "dans la journée."}},
          {"", "Oubli du traitement", "Lui arrive-t-il d'oublier une prise ?", "oublis de prise", "observance", "oui",
           {"Chercher la cause réelle : horaire, schéma complexe, boîte oubliée en déplacement.",
            "Proposer un pilulier hebdomadaire et un rappel sur le téléphone.",
            "Tout oubli se note sur le carnet et se signale au contrôle d'INR."}},
          {"", OUBLI_DOSE, "Sait quoi faire en cas d'oubli d'une dose ?", "conduite en cas d'oubli", "observance",
           std::nullopt,
           {"La dose oubliée peut encore être prise jusqu'à 8 heures après l'heure habituelle.",
            "Au-delà, on passe cette prise et on reprend normalement le lendemain : jamais deux doses le même jour.",
            "Noter l'oubli sur le carnet et le signaler au prochain INR."}}}},
        {"Carnet, carte et autres soignants",
         {{"", "suivi", "A-t-il son carnet de suivi AVK ?", "carnet de suivi", "surveillance", std::nullopt,
           {"Le carnet AVK réunit les résultats d'INR, les doses et les coordonnées des soignants.",
            "Il est remis par le prescripteur ou le laboratoire ; l'officine peut en fournir un."}},
          {"", "Noter les prise sur carnet", "Note ses prises sur son carnet de suivi ?", "prises notées au carnet",
           "surveillance", std::nullopt,
           {"Le carnet permet au médecin de relier un INR anormal à ce qui s'est passé dans la semaine.",
            "Sans trace écrite, l'ajustement de la dose se fait à l'aveugle."}},
          {"", "Noter les oublis", "Note aussi ses oublis sur ce carnet ?", "oublis notés au carnet", "surveillance",
           std::nullopt,
           {"Un oubli non signalé peut faire modifier la dose à tort, alors que le traitement était bien adapté.",
            "Le noter protège le patient : c'est une information utile, pas une faute."}},
          {"", "Carte traitement avk", "Présente sa carte AVK aux autres soignants ?", "carte AVK présentée", "vie",
           std::nullopt,
           {"La carte AVK se présente à tout soignant : dentiste, infirmier, kinésithérapeute, pédicure-podologue.",
            "Elle indique la conduite à tenir en cas d'accident ; l'officine peut en délivrer une.",
            "La garder avec la carte Vitale, et ne pas attendre qu'on la demande."}},
          {"autres_soignants", "Autres professionnels rencontrés 2", "Autres soignants consultés", std::nullopt,
           std::nullopt, std::nullopt, {}, true, "Dentiste, infirmier, kiné - vide si aucun",
           LIMITE_AUTRES_SOIGNANTS},
          {"", "Intervention bénigne", "Sait qu'il doit signaler son AVK avant tout soin, même bénin ?",
           "information avant un soin", "vie", std::nullopt,
           {"Toute intervention se prépare : extraction dentaire, infiltration, coloscopie, petite chirurgie.",
            "C'est le médecin qui décide d'un arrêt ou d'un relais : ne jamais interrompre l'AVK de sa propre "
            "initiative.",
            "Signaler aussi une grossesse ou un projet de grossesse : les AVK sont contre-indiqués."}}}},
        {"Contexte du patient",
         {{"vecu", std::nullopt, "Vit-il son traitement comme une contrainte au quotidien ?", std::nullopt,
           std::nullopt, "oui",
           {"Faire préciser ce qui pèse : les prises de sang, la peur de saigner, les restrictions ressenties.",
            "Un traitement bien équilibré permet une vie normale, voyages compris.",
            "Le vécu difficile est le premier motif d'arrêt : le noter et y revenir à l'entretien suivant."}},
          {"habitudes", std::nullopt, "Sait qu'il ne doit pas modifier brutalement son alimentation ?", std::nullopt,
           "vie", std::nullopt,
           {"Aucun aliment n'est interdit : c'est la régularité qui compte, pas la quantité.",
            "Les légumes verts (choux, épinards, brocolis, salades) sont riches en vitamine K : en manger de façon "
            "stable, sans cure ni suppression soudaine.",
            "Même principe pour l'alcool : pas d'excès ponctuel, la régularité prime."}},
          {"difficulte", std::nullopt, "Difficulté motrice, cognitive ou sensorielle à prendre en compte ?",
           std::nullopt, std::nullopt, "oui",
           {"Adapter le matériel : pilulier préparé, carnet en écriture agrandie, dose évitant les comprimés à "
            "couper.",
            "Vérifier qui prépare les prises à domicile.", "Prévoir la présence de l'aidant aux entretiens suivants."}},
          {"contre_indications", std::nullopt, "Aucune contre-indication ni association déconseillée retrouvée ?",
           std::nullopt, std::nullopt, std::nullopt,
           {"À vérifier au RCP : grossesse, saignement évolutif, insuffisance hépatique sévère, AVC hémorragique "
            "récent.",
            "Associations déconseillées : aspirine, AINS, miconazole y compris en gel buccal, millepertuis.",
            "En cas de doute, appeler le prescripteur avant de délivrer."}}}},
    };
    return table;
}

struct Tables {
    LoadedTable table;                         // every question, table order
    std::vector<LoadedQuestion> fiche_items{}; // the answer boxes
};

const Tables& tables()
{
    static const Tables loaded = [] {
        Tables t{.table = charger_table(F, questions(), FieldlessQuestions::on_the_form)};
        for (const LoadedQuestion& q : t.table.questions) {
            if (q.item->champ && !q.item->champ->empty() && !q.item->ouvert) {
                t.fiche_items.push_back(q);
            }
        }
        return t;
    }();
    return loaded;
}

struct Theme {
    const char* cle;
    const char* libelle;
    const char* fiche_theme; // the theme of the later forms that reviews it
};

constexpr std::array<Theme, 4> LIBELLE_THEME{{
    {"surveillance", "surveillance biologique", "surveillance"},
    {"observance", "observance", "observance"},
    {"effets", "effets du traitement", "securite"},
    {"vie", "vie quotidienne et alimentation", "vie_quotidienne"},
}};

const std::map<std::string, int>& limites()
{
    static const std::map<std::string, int> table{
        {"Patient vit son traitement 1", 240},      {"Habitudes de vie 1", 400},
        {"Identification difficultés 3", 400},      {"Vérification contre-indications 2", 400},
        {"quoi faire en cas d'oubli", 600},         {"Bilan entretien 2", 400},
        {"Remarques/Questions patient 2", 400},
    };
    return table;
}

const std::map<QuestionKey, std::pair<std::string, std::string>>& phrases()
{
    static const std::map<QuestionKey, std::pair<std::string, std::string>> table{
        {"vecu",
         {"Traitement vécu comme une contrainte au quotidien : prises de sang, crainte du saignement, restrictions "
          "ressenties.",
          "Traitement bien accepté et intégré au quotidien, sans retentissement rapporté sur la vie courante."}},
        {"habitudes",
         {"Connait la regle de regularite des apports en vitamine K et de moderation de l'alcool.",
          "Regularite des apports en legumes verts et moderation de l'alcool expliquees ce jour : c'est elle qui "
          "stabilise l'INR."}},
        {"difficulte",
         {"Difficulté motrice, cognitive ou sensorielle identifiée : prévoir un pilulier préparé, un carnet en "
          "écriture agrandie et la présence de l'aidant aux entretiens suivants.",
          "Aucune difficulté motrice, cognitive ou sensorielle nécessitant une assistance."}},
        {"contre_indications",
         {"Absence de contre-indication absolue ou relative retrouvée ce jour au regard du RCP et des traitements en "
          "cours.",
          "Point de vigilance retrouvé au regard du RCP ou des traitements en cours : à préciser et à signaler au "
          "prescripteur."}},
        {F + "|" + OUBLI_DOSE,
         {std::string("Conduite restituée par le patient. Règle rappelée : ") + REGLE_OUBLI,
          std::string("Conduite non acquise, expliquée ce jour : ") + REGLE_OUBLI}},
    };
    return table;
}

bool acquis(const StepItem& item, const Answers& rep)
{
    const bool yes = reponse::oui(rep, item.cle);
    return item.aide_si == "oui" ? !yes : yes;
}

std::string phrase(const QuestionKey& cle, const Answers& rep)
{
    const auto& pair = phrases().at(cle);
    return reponse::oui(rep, cle) ? pair.first : pair.second;
}

// The themes with at least one gap, in the order of the thematic forms.
std::vector<const Theme*> programme(const Answers& rep)
{
    std::set<std::string> gaps;
    for (const LoadedQuestion& q : tables().table.questions) {
        if (q.theme && !acquis(*q.item, rep)) {
            gaps.insert(*q.theme);
        }
    }
    std::vector<const Theme*> out;
    for (const Theme& t : LIBELLE_THEME) {
        if (gaps.contains(t.cle)) {
            out.push_back(&t);
        }
    }
    return out;
}

std::string bilan(const Answers& rep, const StepFormData& data)
{
    const auto& items = tables().fiche_items;
    std::vector<std::string> manques;
    for (const LoadedQuestion& q : items) {
        if (!acquis(*q.item, rep)) {
            manques.push_back(q.court.value_or(""));
        }
    }
    std::vector<std::string> parts{std::to_string(items.size() - manques.size()) + "/" + std::to_string(items.size())
                                   + " points acquis."};
    if (!manques.empty()) {
        std::string joined;
        for (std::size_t i = 0; i < std::min<std::size_t>(manques.size(), 4); ++i) {
            joined += (i == 0 ? "" : ", ") + manques[i];
        }
        joined += manques.size() > 4 ? " et " + std::to_string(manques.size() - 4) + " autres points." : ".";
        parts.push_back("À renforcer : " + joined);
    }
    std::vector<std::string> labels;
    for (const Theme* t : programme(rep)) {
        labels.emplace_back(t->libelle);
    }
    parts.push_back(labels.empty() ? std::string("Aucune lacune identifiée : suivi de l'observance.")
                                   : "Entretiens proposés : " + reponse::joindre(labels, ", ") + ".");
    parts.push_back(data.note("actions"));
    return reponse::joindre(parts, " ");
}

class EtapeAvkE1 : public StepModule {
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
        for (const LoadedQuestion& q : tables().fiche_items) {
            if (const auto state = util::cocher(etats, *q.item->champ, reponse::oui(rep, q.item->cle))) {
                out[*q.item->champ] = *state;
            }
        }
        out["Patient vit son traitement 1"] = phrase("vecu", rep);
        out["Habitudes de vie 1"] = phrase("habitudes", rep);
        out["Identification difficultés 3"] = phrase("difficulte", rep);
        out["Vérification contre-indications 2"] = phrase("contre_indications", rep);
        out["quoi faire en cas d'oubli"] = phrase(F + "|" + OUBLI_DOSE, rep);
        out["Bilan entretien 2"] = bilan(rep, data);
        const std::string autres =
            QString::fromStdString(reponse::texte(rep, "autres_soignants")).trimmed().toStdString();
        if (!autres.empty()) {
            out["Autres professionnels rencontrés 2"] = autres;
        }
        const std::string remarques = util::zone_partagee({data.note("conclusions"), data.note("alertes")}, " ",
                                                          limites().at("Remarques/Questions patient 2"));
        if (!remarques.empty()) {
            out["Remarques/Questions patient 2"] = remarques;
        }
        if (!data.texte("pharmacien").empty()) {
            out["Nom pharmacien 2"] = data.texte("pharmacien");
        }
        out["Date entretien eval"] = reponse::date_jjmmaaaa(data);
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
        (void)data;
        std::vector<std::string> out;
        for (const Theme* t : programme(rep)) {
            out.emplace_back(t->fiche_theme);
        }
        return out;
    }
};

} // namespace

} // namespace velmora::ameli::module_avk_e1

namespace velmora::ameli {

std::shared_ptr<const StepModule> etape_avk_e1()
{
    return std::make_shared<const module_avk_e1::EtapeAvkE1>();
}

} // namespace velmora::ameli
