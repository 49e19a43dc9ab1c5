#include "ameli/ameli_etape_asthme_e3.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "ameli/ameli_util.h"
#include "ameli/step_answers.h"

namespace velmora::ameli::module_asthme_e3 {

namespace {

const char* const TITRE = "Entretien 3 - Effets du traitement et facteurs déclenchants";
const FormId F04 = "asthme/04_effets";
const FormId F06 = "asthme/06_facteurs";
const FormId F07 = "asthme/07_conclusion";

using Etats = std::map<std::string, std::vector<std::string>>;

// One triggering-factor family: its question key, its box on the factors form and its label in the sentences.
struct Facteur {
    const char* cle;
    const char* champ;
    const char* court;
};

constexpr std::array<Facteur, 11> FACTEURS{{
    {"acariens", "Les acariens et moisissures", "acariens et moisissures"},
    {"animaux", "Les animaux domestiques", "animaux domestiques"},
    {"pollens", "Les pollens", "pollens"},
    {"aliments", "Les aliments", "aliments ou additifs"},
    {"pollution_ext", "atmospherique", "pollution atmosphérique"},
    {"pollution_int", "interieur", "pollution intérieure"},
    {"tabac_actif", "Tabac actif", "tabac actif"},
    {"tabac_passif", "Tabac passif", "tabac passif"},
    {"infections", "infection", "infections respiratoires"},
    {"stress", "facteurs", "stress et émotions"},
    {"meteo", "temps", "froid, humidité, changements de temps"},
}};

// The follow-up boxes of the effects and factors forms, paired in order with these answers.
constexpr std::array<const char*, 3> SUITES{"accompagnant", "orientation", "contact"};
constexpr std::array<const char*, 3> SUITES_04_06{"présence", "orientation", "contact"};

// The follow-up boxes of the two lines of the conclusions form this interview fills.
constexpr std::array<std::array<const char*, 3>, 2> SUITES_07{{
    {"Présence d\u2019un accompagnant effet", "Orientation du patient effet", "Prise de contact effet"},
    {"Présence d\u2019un accompagnant facteurs", "Orientation du patient facteurs", "Prise de contact facteurs"},
}};

// The two question rows of the conclusions form: question box, patient's questions, date of the row.
constexpr std::array<std::array<const char*, 3>, 2> QUESTIONS_07{{
    {"Questions effets", "Tx effets 2", "Date effects 2"},
    {"Questions facteurs", "Tx facteurs", "Date facteurs déclencheurs"},
}};

const std::map<std::string, int>& limites()
{
    static const std::map<std::string, int> table{
        {"conseils", 300},
        {"lesquels", 300},
        {"traitements", 260},
        {"Interagir", 260},
        {"Conclusion", 700},
        {"entretien", 700},
        {"Appréciation", 700},
        {"échange", 260},
        {"Remarques/Questions du patient ", 700},
        {"Synthèse de l'entretien et durée", 700},
        {"Apréciation", 700},
        {"Contact avec le médecin du patient", 260},
        {"Tx effets 2", 260},
        {"Tx facteurs", 260},
        {"Synthèse entretien effet 2", 700},
        {"Appréciation connaissance effet 2", 700},
        {"Synthèse entretien facteurs", 700},
        {"Appréciation connaissance facteurs", 700},
    };
    return table;
}

StepItemRef question(const QuestionKey& cle, std::optional<std::string> champ, const FormId& fiche,
                     const std::string& libelle, std::vector<std::string> aide, bool aide_si_oui)
{
    return std::make_shared<const StepItem>(StepItem{.cle = cle,
                                                     .champ = std::move(champ),
                                                     .fiche = fiche,
                                                     .libelle = libelle,
                                                     .aide = std::move(aide),
                                                     .aide_si = aide_si_oui ? std::optional<std::string>("oui")
                                                                            : std::nullopt});
}

// The help lines of each factor family, in the order of FACTEURS.
std::array<std::pair<std::string, std::vector<std::string>>, 11> questions_facteurs(const std::string& adresse)
{
    return {{
        {"Acariens ou moisissures dans le logement ?",
         {"Laver la literie une fois par semaine, housses anti-acariens sur matelas et oreiller.",
          "Aérer les chambres 10 minutes chaque jour ; limiter moquettes, tentures et canapés en tissu.",
          "Traiter l'humidité de la salle de bains, où la moisissure repart vite."}},
        {"Un animal vit-il dans le logement ?",
         {"Les allergènes de chat et de chien persistent des mois dans un logement, même après le départ de "
          "l'animal.",
          "À défaut de séparation : chambre interdite à l'animal, et le laver deux fois par semaine.",
          "Y penser avant d'en adopter un nouveau."}},
        {"Gêne saisonnière liée aux pollens ?",
         {"Suivre les bulletins polliniques de la région ; éviter de tondre la pelouse au printemps.",
          "Fenêtres fermées aux heures chaudes, aération tôt le matin ou après la pluie, cheveux rincés le soir.",
          "Bannir du jardin les plantes très allergisantes : thuyas, bouleaux, cyprès."}},
        {"Un aliment ou un additif déjà identifié comme déclencheur ?",
         {"N'évincer que ce qui est réellement identifié : pas de régime large sans avis médical.",
          "Penser aux sulfites (vin, fruits secs, plats industriels) et à la tartrazine.",
          "Si l'allergie est majeure, l'éviction doit être totale, traces comprises."}},
        {"Gêne les jours de pollution ou le long des axes routiers ?",
         {"Les jours de pic, décaler l'effort en extérieur ou le faire à l'intérieur.",
          "Éviter les grands axes aux heures de pointe, surtout à pied ou à vélo."}},
        {"Fumée de cheminée, peintures, solvants ou sprays à la maison ?",
         {"Éviter ces produits quand c'est possible ; sinon ventiler pendant l'utilisation et après.",
          "Bannir parfums d'intérieur, encens et bougies parfumées, souvent sous-estimés."}},
        {"Le patient fume-t-il ?",
         {"Le tabac entretient l'inflammation et diminue l'effet des corticoïdes inhalés : le traitement rend moins.",
          "Proposer un rendez-vous d'aide à l'arrêt : c'est ce qui change le plus le contrôle de l'asthme.",
          "Donner le 3989 ou " + adresse + "."}},
        {"Quelqu'un fume-t-il dans son logement ou sa voiture ?",
         {"Aucune cigarette à l'intérieur ni en voiture, même vitre ouverte.",
          "En parler à l'entourage : c'est souvent là que ça bloque, pas chez le patient."}},
        {"Ses crises suivent-elles souvent un rhume ou une bronchite ?",
         {"Vaccination antigrippale annuelle : gratuite pour les asthmatiques et réalisable ici.",
          "Lavage des mains, éviter les contacts rapprochés en période épidémique.",
          "Un simple rhume justifie de surveiller le souffle de plus près les jours suivants."}},
        {"Le stress ou les émotions fortes déclenchent-ils une gêne ?",
         {"Le stress ne cause pas l'asthme, mais il peut déclencher une crise.",
          "Repérer les situations à risque et garder le traitement de crise à portée de main ces jours-là."}},
        {"Le froid, l'humidité ou un changement de temps déclenchent-ils une gêne ?",
         {"Le froid sec resserre les bronches : couvrir nez et bouche avec une écharpe pour sortir.",
          "Toujours avoir le traitement de crise sur soi, et une ordonnance à jour."}},
    }};
}

std::vector<std::pair<std::string, StepItems>> groupes(const std::string& adresse)
{
    StepItems facteurs;
    const auto textes = questions_facteurs(adresse);
    for (std::size_t i = 0; i < FACTEURS.size(); ++i) {
        facteurs.push_back(
            question(FACTEURS[i].cle, FACTEURS[i].champ, F06, textes[i].first, textes[i].second, true));
    }
    return {
        {"Effets ressentis",
         {question("ei_fond", "effets", F04, "Voix rauque, gêne de la gorge ou muguet dans la bouche ?",
                   {"Ce sont les effets classiques du corticoïde inhalé : ils restent locaux, ils ne passent pas dans "
                    "le sang.",
                    "Se rincer la bouche et cracher après chaque prise les évite le plus souvent ; une chambre "
                    "d'inhalation aide aussi.",
                    "Un muguet se traite en quelques jours : le signaler plutôt que d'arrêter le traitement de fond."},
                   true),
          question("ei_crise", "crise", F04,
                   "Tremblement des mains, palpitations ou maux de tête après le traitement de crise ?",
                   {"C'est l'effet attendu du bronchodilatateur : il passe en quelques dizaines de minutes et il est "
                    "sans gravité.",
                    "En revanche, s'il revient souvent, c'est que le traitement de crise est utilisé trop souvent.",
                    "Plus de 3 prises par semaine en dehors de l'effort : en parler au prescripteur."},
                   true),
          question("ei_toux", std::nullopt, F04, "Toux ou gêne respiratoire juste après l'inhalation ?",
                   {"Une gêne qui apparaît dans la minute suivant la bouffée peut être un bronchospasme lié à "
                    "l'inhalation elle-même.",
                    "Prendre le traitement de crise, puis consulter rapidement le médecin pour lui décrire ce qui se "
                    "passe.",
                    "D'ici là, ne pas augmenter les doses de soi-même."},
                   true)}},
        {"Autres traitements et vaccination",
         {question("autres_ttt", "autres", F04, "Prend-il d'autres médicaments, automédication comprise ?",
                   {"Faire l'inventaire complet : ordonnances des autres médecins, pharmacie familiale, sirops, "
                    "pastilles, compléments.",
                    "Ce qui a été acheté ailleurs n'apparaît nulle part : c'est le patient qui doit le dire."},
                   true),
          question("bb_ains", std::nullopt, F04,
                   "Parmi eux, un bêtabloquant (collyre compris), de l'aspirine ou un AINS ?",
                   {"Les bêtabloquants resserrent les bronches, y compris en collyre pour un glaucome : le patient "
                    "n'y pense jamais.",
                    "L'aspirine et les AINS peuvent déclencher une crise chez certains asthmatiques.",
                    "Ne rien arrêter au comptoir : le signaler au prescripteur, c'est lui qui décide."},
                   true),
          question("grippe", "grippe", F04, "Vacciné contre la grippe cette saison ?",
                   {"La grippe est un déclencheur fréquent de crise : le vaccin est recommandé chaque année dans "
                    "l'asthme.",
                    "Il est pris en charge à 100 % et peut être fait ici même, sans rendez-vous ni ordonnance."},
                   false)}},
        {"Facteurs déclenchants - repérage",
         {question("memo", "Mémo facteurs déclenchants", F06,
                   "Identifie-t-il ce qui déclenche ou aggrave son asthme ?",
                   {"Faire raconter les deux ou trois dernières gênes : où, quand, avec quoi autour.",
                    "Remettre le mémo facteurs déclenchants et lui demander d'y noter ce qu'il repère d'ici au "
                    "prochain entretien.",
                    "Rappeler d'avoir toujours sur soi le traitement de crise et une ordonnance à jour."},
                   false)}},
        {"Facteurs déclenchants - le facteur est-il retrouvé ?", std::move(facteurs)},
        {"Suites à donner",
         {question("questions", std::nullopt, F04, "Le patient a-t-il des questions ou des remarques ?",
                   {"Noter la question telle qu'il la pose dans « Conclusions » : elle sera reprise au prochain "
                    "entretien.",
                    "Si la réponse relève du prescripteur, le dire franchement plutôt que d'approximer."},
                   true),
          question("accompagnant", std::nullopt, F04, "Présence d'un accompagnant pour l'entretien suivant.", {},
                   false),
          question("orientation", std::nullopt, F04, "Orientation du patient vers le prescripteur.", {}, false),
          question("contact", std::nullopt, F04, "Prise de contact avec le prescripteur.", {}, false)}},
    };
}

bool oui(const Answers& rep, const char* cle)
{
    return reponse::oui(rep, cle);
}

void cocher(FormValues& out, const Etats& etats, const std::string& champ, bool favorable)
{
    if (const auto state = util::cocher(etats, champ, favorable)) {
        out[champ] = *state;
    }
}

std::string jour(const StepFormData& data)
{
    return reponse::date_jjmmaaaa(data);
}

std::string synthese(const StepFormData& data, const std::string& sujet)
{
    std::vector<std::string> parts{"Entretien " + sujet + " du " + jour(data)};
    if (!data.texte("molecule").empty()) {
        parts.push_back("traitement de fond : " + data.texte("molecule"));
    }
    if (data.billing_code && !data.billing_code->empty()) {
        parts.push_back("acte " + *data.billing_code);
    }
    std::string out = reponse::joindre(parts, " - ") + ".";
    if (!data.note("actions").empty()) {
        out += " Conseils délivrés : " + data.note("actions");
    }
    return out;
}

std::string remarques(const Answers& rep, const StepFormData& data)
{
    const std::string conclusions = QString::fromStdString(data.note("conclusions")).trimmed().toStdString();
    if (!conclusions.empty()) {
        return conclusions;
    }
    return oui(rep, "questions") ? "Le patient a posé des questions pendant l'entretien."
                                 : "Pas de question ni de remarque en fin d'entretien.";
}

std::string effets_fond(const Answers& rep)
{
    const bool fond = oui(rep, "ei_fond");
    const bool toux = oui(rep, "ei_toux");
    if (fond && toux) {
        return "Voix rauque, gêne pharyngée ou candidose, et toux au décours de l'inhalation. Conseil : rinçage de "
               "bouche avec crachat après chaque prise ; la gêne immédiate après la bouffée est à faire voir "
               "rapidement au médecin.";
    }
    if (fond) {
        return "Voix rauque, gêne pharyngée ou candidose oropharyngée. Conseil : se rincer la bouche et cracher après "
               "chaque prise, chambre d'inhalation si besoin ; une candidose se traite sans arrêter le traitement de "
               "fond.";
    }
    if (toux) {
        return "Toux ou gêne respiratoire au décours immédiat de l'inhalation. Conseil : prendre le traitement de "
               "crise et consulter rapidement le médecin pour lui décrire ce phénomène.";
    }
    return "Aucun effet indésirable signalé avec le traitement de fond. Rinçage de bouche après chaque prise rappelé "
           "en prévention.";
}

std::string effets_crise(const Answers& rep)
{
    return oui(rep, "ei_crise")
               ? "Tremblements, palpitations ou céphalées après le traitement de crise. Conseil : effet passager et "
                 "sans gravité ; en revanche plus de 3 prises par semaine en dehors de l'effort signalent un asthme "
                 "insuffisamment contrôlé, à revoir avec le prescripteur."
               : "Aucun effet indésirable signalé avec le traitement de crise.";
}

std::string traitements(const Answers& rep)
{
    if (!oui(rep, "autres_ttt")) {
        return "Aucun autre traitement déclaré, automédication comprise.";
    }
    return oui(rep, "bb_ains")
               ? "Autres traitements en cours, dont un bêtabloquant (collyre compris), de l'aspirine ou un AINS."
               : "Autres traitements en cours, sans bêtabloquant, aspirine ni AINS identifié.";
}

std::string interactions(const Answers& rep)
{
    if (oui(rep, "bb_ains")) {
        return "Bêtabloquant (collyre compris), aspirine ou AINS repéré : peut resserrer les bronches et participer "
               "au non-contrôle de l'asthme. À signaler au prescripteur, rien n'est arrêté au comptoir.";
    }
    if (oui(rep, "autres_ttt")) {
        return "Recherche sur les broncho-constricteurs (bêtabloquants, collyres compris, aspirine, AINS), les "
               "dépresseurs respiratoires et les irritants en aérosol : aucun repéré.";
    }
    return "Aucun autre traitement à confronter : recherche d'interaction sans objet.";
}

std::vector<std::string> facteurs_retrouves(const Answers& rep)
{
    std::vector<std::string> out;
    for (const Facteur& f : FACTEURS) {
        if (oui(rep, f.cle)) {
            out.emplace_back(f.court);
        }
    }
    return out;
}

std::string appreciation_effets(const Answers& rep)
{
    const bool fond = oui(rep, "ei_fond");
    const bool toux = oui(rep, "ei_toux");
    const char* effets = !fond && !toux ? "aucun signalé"
                         : fond && !toux ? "voix rauque ou gêne pharyngée"
                         : fond         ? "gêne pharyngée et toux au décours de l'inhalation"
                                        : "toux au décours de l'inhalation";
    const char* crise = oui(rep, "ei_crise") ? "tremblements ou palpitations, expliqués comme passagers"
                                             : "aucun signalé";
    const char* associes = !oui(rep, "autres_ttt") ? "aucun autre traitement déclaré"
                           : oui(rep, "bb_ains")   ? "bêtabloquant, aspirine ou AINS repéré, à signaler au prescripteur"
                                                   : "aucun broncho-constricteur repéré";
    const char* grippe = oui(rep, "grippe") ? "à jour" : "non faite, vaccination proposée à l'officine";
    return std::string("Effets du traitement de fond : ") + effets + ". Traitement de crise : " + crise
           + ". Traitements associés : " + associes + ". Vaccination antigrippale : " + grippe + ".";
}

std::string appreciation_facteurs(const Answers& rep)
{
    const std::string tete = oui(rep, "memo") ? "Le patient identifie ses facteurs déclenchants."
                                              : "Facteurs déclenchants non identifiés à ce jour : mémo remis à "
                                                "compléter d'ici au prochain entretien.";
    const std::vector<std::string> trouves = facteurs_retrouves(rep);
    const std::string total = std::to_string(FACTEURS.size());
    if (trouves.empty()) {
        return tete + " Aucun facteur retrouvé parmi les " + total + " de la grille.";
    }
    return tete + " Facteurs retrouvés (" + std::to_string(trouves.size()) + "/" + total
           + ") : " + reponse::joindre(trouves, " ; ") + ".";
}

std::string sujet_effets(const Answers& rep)
{
    std::vector<std::string> raisons;
    if (oui(rep, "ei_toux")) {
        raisons.emplace_back("toux ou gêne respiratoire au décours de l'inhalation");
    }
    if (oui(rep, "ei_fond")) {
        raisons.emplace_back("effets ORL du corticoïde inhalé");
    }
    if (oui(rep, "ei_crise")) {
        raisons.emplace_back("effets du bronchodilatateur de crise");
    }
    if (oui(rep, "bb_ains")) {
        raisons.emplace_back("bêtabloquant, aspirine ou AINS associé au traitement de l'asthme");
    }
    if (!oui(rep, "grippe")) {
        raisons.emplace_back("vaccination antigrippale non réalisée");
    }
    return raisons.empty() ? std::string() : "Sujet : " + reponse::joindre(raisons, " ; ") + ".";
}

std::string sujet_facteurs(const Answers& rep)
{
    std::vector<std::string> trouves = facteurs_retrouves(rep);
    if (trouves.empty()) {
        return {};
    }
    const std::size_t autres = trouves.size() > 4 ? trouves.size() - 4 : 0;
    trouves.resize(trouves.size() - autres);
    std::string out = "Sujet : facteurs déclenchants identifiés avec le patient - " + reponse::joindre(trouves, " ; ");
    if (autres > 0) {
        out += " et " + std::to_string(autres) + " autres";
    }
    return out + ".";
}

void suites(FormValues& out, const Etats& etats, const std::array<const char*, 3>& champs, const Answers& rep)
{
    for (std::size_t i = 0; i < SUITES.size(); ++i) {
        cocher(out, etats, champs[i], oui(rep, SUITES[i]));
    }
}

FormValues fiche_effets(const Answers& rep, const StepFormData& data, const Etats& etats)
{
    FormValues out = FormValues::object();
    cocher(out, etats, "effets", oui(rep, "ei_fond") || oui(rep, "ei_toux"));
    cocher(out, etats, "crise", oui(rep, "ei_crise"));
    cocher(out, etats, "autres", oui(rep, "autres_ttt"));
    cocher(out, etats, "grippe", oui(rep, "grippe"));
    suites(out, etats, SUITES_04_06, rep);
    out["conseils"] = effets_fond(rep);
    out["lesquels"] = effets_crise(rep);
    out["traitements"] = traitements(rep);
    out["Interagir"] = interactions(rep);
    out["Conclusion"] = remarques(rep, data);
    out["entretien"] = synthese(data, "effets du traitement");
    out["Appréciation"] = appreciation_effets(rep);
    const std::string sujet = sujet_effets(rep);
    if (oui(rep, "contact") && !sujet.empty()) {
        out["échange"] = sujet;
        out["Date"] = jour(data);
    }
    return out;
}

FormValues fiche_facteurs(const Answers& rep, const StepFormData& data, const Etats& etats)
{
    FormValues out = FormValues::object();
    cocher(out, etats, "Mémo facteurs déclenchants", oui(rep, "memo"));
    for (const Facteur& f : FACTEURS) {
        cocher(out, etats, f.champ, oui(rep, f.cle));
    }
    suites(out, etats, SUITES_04_06, rep);
    out["Remarques/Questions du patient "] = remarques(rep, data);
    out["Synthèse de l'entretien et durée"] = synthese(data, "facteurs déclenchants");
    out["Apréciation"] = appreciation_facteurs(rep);
    const std::string sujet = sujet_facteurs(rep);
    if (oui(rep, "contact") && !sujet.empty()) {
        out["Contact avec le médecin du patient"] = sujet;
        out["Date"] = jour(data);
    }
    return out;
}

FormValues fiche_conclusion(const Answers& rep, const StepFormData& data, const Etats& etats)
{
    FormValues out = FormValues::object();
    const std::string day = jour(data);
    const std::string remarks = remarques(rep, data);
    for (const auto& [boite, texte, date] : QUESTIONS_07) {
        cocher(out, etats, boite, oui(rep, "questions"));
        out[texte] = remarks;
        out[date] = day;
    }
    out["Synthèse entretien effet 2"] = synthese(data, "effets du traitement");
    out["Date effet 2"] = day;
    out["Appréciation connaissance effet 2"] = appreciation_effets(rep);
    out["Synthèse entretien facteurs"] = synthese(data, "facteurs déclenchants");
    out["Date facteurs"] = day;
    out["Appréciation connaissance facteurs"] = appreciation_facteurs(rep);
    for (const auto& ligne : SUITES_07) {
        suites(out, etats, ligne, rep);
    }
    return out;
}

class EtapeAsthmeE3 : public StepModule {
public:
    explicit EtapeAsthmeE3(const std::string& adresse_arret_tabac) : groupes_(groupes(adresse_arret_tabac)) {}

    StepSpec construire_etape() const override { return util::construire(TITRE, {F04, F06, F07}, groupes_, false); }

    FormValues valeurs(const Answers& rep, const StepFormData& data, const std::vector<CatalogueField>& catalogue,
                       const FormId& fiche) const override
    {
        using Builder = std::function<FormValues(const Answers&, const StepFormData&, const Etats&)>;
        static const std::map<FormId, Builder> builders{
            {F04, fiche_effets}, {F06, fiche_facteurs}, {F07, fiche_conclusion}};
        const auto builder = builders.find(fiche);
        if (builder == builders.end()) {
            throw std::out_of_range("fiche sans constructeur dans cette étape");
        }
        const FormValues built = builder->second(rep, data, util::etats_par_champ(catalogue));
        FormValues out = FormValues::object();
        for (const auto& [champ, value] : built.items()) {
            const std::string texte = value.get<std::string>();
            if (texte.empty()) {
                continue;
            }
            const auto limit = limites().find(champ);
            out[champ] = limit == limites().end() ? texte : util::court(texte, limit->second);
        }
        return out;
    }

private:
    std::vector<std::pair<std::string, StepItems>> groupes_;
};

} // namespace

} // namespace velmora::ameli::module_asthme_e3

namespace velmora::ameli {

std::shared_ptr<const StepModule> etape_asthme_e3(const std::string& adresse_arret_tabac)
{
    return std::make_shared<const module_asthme_e3::EtapeAsthmeE3>(adresse_arret_tabac);
}

} // namespace velmora::ameli
