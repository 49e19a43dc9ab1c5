#include "ameli/ameli_anticancer.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string_view>

#include <QString>

#include "ameli/ameli_util.h"
#include "ameli/step_answers.h"

namespace velmora::ameli::anticancer {

namespace {

StepItem question(const char* cle, const char* libelle, std::vector<std::string> aide,
                  std::optional<std::string> connaissance = std::nullopt)
{
    return StepItem{.cle = cle, .libelle = libelle, .aide = std::move(aide), .connaissance = std::move(connaissance)};
}

using QuestionGroups = std::vector<std::pair<std::string, std::vector<StepItem>>>;

const std::map<int, QuestionGroups>& questions()
{
    static const std::map<int, QuestionGroups> table{
        {1,
         {{"Recueil",
           {question("interactions_analysees",
                     "Analyse d'interactions de tous les traitements réalisée au préalable (prescripteur contacté si "
                     "besoin) ?",
                     {"Passer en revue ordonnances, automédication et compléments : pamplemousse, millepertuis, IPP et "
                      "inhibiteurs enzymatiques sont les pièges les plus fréquents.",
                      "En cas de doute, appeler le service avant de délivrer."}),
            question("ressenti_evalue", "Ressenti et connaissances du patient sur son traitement évalués ?",
                     {"Faire dire au patient ce qu'il sait de son traitement et ce qui l'inquiète : c'est le point de "
                      "départ des entretiens suivants."})}},
          {"Conditions de prise & schéma",
           {question("moment_prise", "Connaît le moment de prise (à jeun / repas) et le respecte ?",
                     {"Le moment de prise (à jeun ou au repas) change l'efficacité : respecter la consigne de la "
                      "fiche molécule."},
                     "moment de prise"),
            question("schema_cycles", "Connaît le schéma / les cycles (fenêtres d'arrêt) ?",
                     {"Respecter les fenêtres d'arrêt des cycles : une prise pendant la pause n'est pas un "
                      "rattrapage, c'est un surdosage."},
                     "schéma et cycles"),
            question("integrite_comprime", "Ne coupe / écrase / ouvre pas ; pas d'eau chaude, gazeuse ni pamplemousse ?",
                     {"Ne jamais écraser ni ouvrir : la libération du principe actif en dépend, et la manipulation "
                      "expose l'entourage.",
                      "Pamplemousse : éviction totale, l'espacement ne suffit pas."},
                     "comprimé entier")}}}},
        {2,
         {{"Effets indésirables",
           {question("ei_reperes", "A repéré les effets indésirables attendus de sa classe ?",
                     {"Hormonothérapie : bouffées de chaleur, douleurs articulaires ; tamoxifène = risque de phlébite "
                      "/ embolie.",
                      "Inhibiteurs de tyrosine kinase : diarrhée, hypertension, syndrome main-pied."},
                     "effets indésirables attendus"),
            question("ei_gestion", "Sait les prévenir / gérer (diarrhée, HTA, syndrome main-pied) ?",
                     {"Diarrhée : traiter tôt, s'hydrater. HTA : surveiller la tension. Main-pied : crème émolliente, "
                      "éviter chaleur et frottements."},
                     "prévention et gestion des EI"),
            question("ei_grade2",
                     "Sait qu'un effet indésirable qui s'installe ou s'aggrave (grade ≥ 2) justifie de contacter "
                     "l'oncologie ?",
                     {"Un effet qui s'installe ou s'aggrave se signale sans attendre le rendez-vous : l'oncologie peut "
                      "adapter la dose."},
                     "contacter l'oncologie si EI grade ≥ 2")}},
          {"Interactions",
           {question("pamplemousse", "Évite le pamplemousse (augmente la toxicité) ?",
                     {"Pamplemousse : éviction totale (jus compris), l'espacement des prises ne suffit pas."},
                     "éviction du pamplemousse"),
            question("millepertuis", "Évite le millepertuis (diminue l'efficacité) ?",
                     {"Millepertuis à proscrire, y compris en tisane ou en complément : il diminue l'efficacité du "
                      "traitement."},
                     "éviction du millepertuis"),
            question("signale_nouveau", "Signale tout nouveau médicament ou complément ?",
                     {"Tout nouveau produit, même en vente libre, se signale avant la première prise : la pharmacie "
                      "vérifie l'interaction."},
                     "signalement des nouveaux médicaments")}}}},
        {3,
         {{"Observance",
           {question("prise_reguliere", "Prend son traitement de façon régulière (pas d'arrêt sur EI sans avis) ?",
                     {"Ne jamais arrêter seul le traitement, même en cas d'effet indésirable : en parler d'abord.",
                      "L'efficacité dépend de la régularité des prises."},
                     "régularité des prises"),
            question("aide_observance", "Utilise un moyen d'aide si besoin (pilulier, rappel) ?",
                     {"Pilulier, alarme sur le téléphone ou calendrier de prise : proposer celui qui colle aux "
                      "habitudes du patient."},
                     "moyen d'aide à la prise")}},
          {"Coordination ville-hôpital & bilan",
           {question("sait_qui_contacter", "Sait qui contacter en cas d'effet indésirable marqué (grade ≥ 2) ?",
                     {"Numéro du service et de l'infirmière de coordination notés sur la fiche de liaison : le patient "
                      "doit l'avoir sur lui."},
                     "qui contacter en cas d'EI marqué"),
            question("liaison_transmise", "Fiche de liaison transmise au service hospitalier ?",
                     {"La fiche de liaison est générée avec cette étape : la transmettre au service (messagerie "
                      "sécurisée ou remise au patient)."}),
            question("synthese_transmise", "Synthèse de la séquence remise au patient / au prescripteur ?",
                     {"La fiche de conclusions porte les trois entretiens : elle est la synthèse de l'année à "
                      "conserver et à transmettre."})}}}},
    };
    return table;
}

const QuestionGroups& questions_de(int num)
{
    return questions().at(num);
}

QString trimmed(const std::string& text)
{
    return QString::fromStdString(text).trimmed();
}

} // namespace

const Colonne& colonne(int num)
{
    static const std::map<int, Colonne> table{
        {1,
         {"initial", "Champ de texte 1", "Champ de texte 4", "Prevoir présence entretien initial",
          "Prevoir orientation entretien initial", "Prevoir prise de contact entretien initial"}},
        {2,
         {"vie quotidienne et effets indésirables", "Champ de texte 2", "Champ de texte 5",
          "Prevoir présence entretien vie quod", "Prevoir orientation entretien vie quod",
          "Prevoir prise de contact entretien vie quod"}},
        {3,
         {"observance", "Champ de texte 3", "Champ de texte 6", "Prevoir présence entretien observance",
          "Prevoir orientation entretien observance", "Prevoir prise de contact entretien observance"}},
    };
    return table.at(num);
}

const std::string& titre(int num)
{
    static const std::map<int, std::string> table{
        {1, "Entretien 1 — Recueil & schéma de prise"},
        {2, "Entretien 2 — Vie quotidienne & effets indésirables"},
        {3, "Entretien 3 — Observance & coordination"},
    };
    return table.at(num);
}

const std::vector<FormId>& fiches_par_etape(int num)
{
    static const std::map<int, std::vector<FormId>> table{{1, {}}, {2, {}}, {3, {F_LIAISON, F_CONCLUSION}}};
    return table.at(num);
}

std::pair<std::string, std::vector<StepItem>> _groupe_conclusions(int num)
{
    const Colonne& col = colonne(num);
    const std::string suivant = num < 3 ? "l'entretien suivant" : "la prochaine séquence";
    return {"Conclusions de l'entretien",
            {StepItem{.cle = "conclusion.appreciation",
                      .champ = col.appreciation,
                      .fiche = F_CONCLUSION,
                      .libelle = "Appréciation du niveau d'information du patient",
                      .ouvert = true,
                      .exemple = "Vide = calculée depuis les réponses ci-dessus",
                      .longueur_max = limites::appreciation},
             StepItem{.cle = "conclusion.accompagnant",
                      .champ = col.accompagnant,
                      .libelle = "Prévoir la présence d'un accompagnant pour " + suivant + " ?",
                      .aide = {"Le noter au dossier et le dire au patient : proposer le créneau avec l'aidant."},
                      .aide_si = "oui"},
             StepItem{.cle = "conclusion.orientation",
                      .champ = col.orientation,
                      .libelle = "Prévoir l'orientation du patient vers le prescripteur ?",
                      .aide = {"Dire au patient pourquoi et quand consulter ; noter le motif dans les échanges de la "
                               "fiche de liaison."},
                      .aide_si = "oui"},
             StepItem{.cle = "conclusion.contact",
                      .champ = col.contact,
                      .libelle = "Prévoir une prise de contact avec le prescripteur ?",
                      .aide = {"Résumer l'objet du contact dans « Échanges » : il partira sur la fiche de liaison."},
                      .aide_si = "oui"}}};
}

Groupes groupes(int num)
{
    Groupes out;
    const auto copie = [](const std::vector<StepItem>& records) {
        StepItems items;
        for (StepItem record : records) {
            record.fiche = F_CONCLUSION;
            items.push_back(std::make_shared<const StepItem>(std::move(record)));
        }
        return items;
    };
    for (const auto& [title, records] : questions_de(num)) {
        out.emplace_back(title, copie(records));
    }
    const auto [title, records] = _groupe_conclusions(num);
    out.emplace_back(title, copie(records));
    return out;
}

StepSpec construire_etape(int num)
{
    StepSpec step = util::construire(titre(num), fiches_par_etape(num), groupes(num), false);
    step._fiche_interne = true;
    return step;
}

std::vector<const StepItem*> _connaissances(int num)
{
    std::vector<const StepItem*> out;
    for (const auto& group : questions_de(num)) {
        for (const StepItem& record : group.second) {
            if (record.connaissance && !record.connaissance->empty()) {
                out.push_back(&record);
            }
        }
    }
    return out;
}

std::string _date(const StepFormData& data)
{
    return reponse::date_jjmmaaaa(data);
}

std::optional<bool> _ternaire(const Answers& rep, const StepFormData& data, const QuestionKey& cle)
{
    if (data._ouinon) {
        if (const auto it = data._ouinon->find(cle); it != data._ouinon->end()) {
            return it->second;
        }
    }
    const auto it = rep.find(cle);
    if (it == rep.end()) {
        return std::nullopt;
    }
    if (const bool* value = std::get_if<bool>(&it->second)) {
        return *value;
    }
    return std::nullopt;
}

std::string appreciation_auto(int num, const Answers& rep)
{
    const std::vector<const StepItem*> connaissances = _connaissances(num);
    if (connaissances.empty()) {
        return {};
    }
    std::vector<std::string> manques;
    for (const StepItem* record : connaissances) {
        if (!util::acquis(rep, record->cle)) {
            manques.push_back(*record->connaissance);
        }
    }
    const std::string head = std::to_string(connaissances.size() - manques.size()) + "/"
                             + std::to_string(connaissances.size()) + " acquis.";
    if (manques.empty()) {
        return head + " Points de l'entretien tous maîtrisés.";
    }
    return head + " À renforcer : " + reponse::joindre(manques, ", ") + ".";
}

std::string _molecule(const StepFormData& data)
{
    return QString::fromStdString(data.texte("molecule")).simplified().toStdString();
}

std::optional<long long> _entier(const nlohmann::json& value)
{
    if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) {
        return 0;
    }
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<long long>();
    }
    if (value.is_number_unsigned()) {
        const auto n = value.get<unsigned long long>();
        if (n > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
            return std::nullopt;
        }
        return static_cast<long long>(n);
    }
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        // Beyond ±2^62 a double is far past any count of minutes or interview number.
        constexpr double BORNE = 4.6e18;
        if (!std::isfinite(d) || std::fabs(d) > BORNE) {
            return std::nullopt;
        }
        return static_cast<long long>(d);
    }
    if (!value.is_string()) {
        return std::nullopt;
    }
    const std::string text = trimmed(value.get<std::string>()).toStdString();
    std::string_view digits = text;
    const bool negatif = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    long long out = 0;
    const auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    if (error != std::errc() || ptr != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return negatif ? -out : out;
}

std::string synthese(int num, const StepFormData& data)
{
    std::string premiere = std::string("Entretien ") + colonne(num).nom + " du " + _date(data);
    if (const long long duree = _entier(data.duree_min).value_or(0); duree > 0) {
        premiere += " (env. " + std::to_string(duree) + " min)";
    }
    std::vector<std::string> parts{premiere, _molecule(data)};
    if (data.billing_code && !data.billing_code->empty()) {
        parts.push_back("acte " + *data.billing_code);
    }
    std::string text = reponse::joindre(parts, " - ") + ".";
    if (const std::string conclusions = data.note("conclusions"); !conclusions.empty()) {
        text += " " + trimmed(conclusions).toStdString();
    }
    return util::court(text, limites::synthese);
}

} // namespace velmora::ameli::anticancer
