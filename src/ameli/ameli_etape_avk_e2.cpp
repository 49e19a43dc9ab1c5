#include "ameli/ameli_etape_avk_e2.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "ameli/ameli_util.h"
#include "ameli/fiches_identite.h"
#include "ameli/step_answers.h"
#include "ameli/zone_partagee.h"

namespace velmora::ameli::module_avk_e2 {

namespace {

const char* const TITRE = "Entretien 2 — Surveillance de l'INR et observance";
const FormId F2 = "avk/02_surveillance";
const FormId F3 = "avk/03_observance";
const QuestionKey CONTACT = "avk/02_surveillance|contact";

constexpr int LIMITE_OUVERT = 60;
constexpr int LIMITE_APPRECIATION = 300;
constexpr int LIMITE_SYNTHESE = 300;
constexpr int LIMITE_REMARQUES = 400;
constexpr int LIMITE_SUJET = 140;

struct Question {
    StepItemRef item;
    bool suite = false;
};

Question ferme(const FormId& fiche, const std::string& champ, const std::string& libelle,
               std::vector<std::string> aide = {})
{
    return {std::make_shared<const StepItem>(StepItem{
        .cle = fiche + "|" + champ, .champ = champ, .fiche = fiche, .libelle = libelle, .aide = std::move(aide)})};
}

Question ouvert(const QuestionKey& cle, const std::string& champ, const std::string& libelle,
                const std::string& exemple)
{
    return {std::make_shared<const StepItem>(StepItem{
        .cle = cle, .champ = champ, .fiche = F2, .libelle = libelle, .ouvert = true, .exemple = exemple,
        .longueur_max = LIMITE_OUVERT})};
}

Question suite(const std::string& champ, const std::string& libelle)
{
    Question q = ferme(F2, champ, libelle);
    q.suite = true;
    return q;
}

const std::vector<std::pair<std::string, std::vector<Question>>>& questions()
{
    static const std::vector<std::pair<std::string, std::vector<Question>>> table{
        {"Surveillance de l'INR",
         {ferme(F2, "INR", "Connaît sa valeur d'INR cible ?",
                {"Faire dire la fourchette : le plus souvent 2 à 3, parfois 3 à 4,5 avec une valve mécanique.",
                 "Sans traitement l'INR vaut 1 : plus il monte, plus le sang est fluide.",
                 "La noter sur la première page du carnet, pour la relire à chaque contrôle."}),
          ouvert("inr_cible_valeur", "Quelle", "Fourchette cible (carnet ou patient) :", "2 a 3"),
          ferme(F2, "dosage", "Respecte le calendrier et le même laboratoire ?",
                {"Le calendrier des contrôles est fixé par le médecin : il ne se décale pas de sa propre "
                 "initiative.",
                 "Toujours le même laboratoire : les automates diffèrent légèrement, et c'est ce qui rend les "
                 "résultats comparables dans le temps."}),
          ferme(F2, "calendrier", "Dispose de son calendrier de suivi ?",
                {"Le faire sortir et vérifier la date du prochain contrôle avec lui.",
                 "S'il ne l'a plus, le renvoyer vers son médecin ou son laboratoire : un contrôle sauté est la cause "
                 "la plus fréquente de dérive."}),
          ouvert("inr_frequence", "fréquence", "Fréquence des contrôles :", "1 fois par mois"),
          ferme(F2, "matin", "Sait pourquoi la prise de sang est le matin ?",
                {"Prélèvement le matin pour que le résultat parvienne au médecin dans la journée.",
                 "La dose du soir peut alors être ajustée le jour même, sans attendre 24 heures de plus."}),
          ferme(F2, "résultats", "Transmet son INR au médecin le jour même ?",
                {"Un INR transmis le lendemain fait perdre une journée d'ajustement.",
                 "Vérifier que le laboratoire a bien les coordonnées du médecin, et que le patient sait comment les "
                 "lui envoyer."}),
          ferme(F2, "carnet", "Note ses INR dans son carnet de suivi ?",
                {"Noter chaque INR avec sa date et la dose en cours à ce moment-là.",
                 "C'est ce qui permet au médecin de relier un résultat anormal à ce qui s'est passé, et de voir une "
                 "dérive avant l'accident."}),
          ferme(F2, "appeler", "Appelle son médecin si l'INR sort de la cible ?",
                {"INR trop bas : le sang n'est plus assez fluide, risque de caillot.",
                 "INR trop haut : risque de saignement, d'autant plus élevé au-delà de 5.",
                 "Dans les deux cas, appeler le médecin sans attendre le prochain contrôle."})}},
        {"Observance et oubli de dose",
         {ferme(F3, "Risques en cas d'oubli", "Connaît les risques en cas d'oubli ?",
                {"Un oubli fait chuter la protection : le risque de caillot remonte en quelques jours.",
                 "Doubler la dose le lendemain pour rattraper expose au saignement : c'est l'erreur la plus "
                 "courante."}),
          ferme(F3, "Oubli d'une dose", "Sait quoi faire s'il oublie une dose ?",
                {"Oubli constaté dans les 8 heures qui suivent l'heure habituelle : prendre la dose normalement.",
                 "Au-delà, sauter la prise et reprendre le lendemain, sans jamais doubler.",
                 "Noter l'oubli dans le carnet et le signaler au médecin au prochain contrôle."})}},
        {"Suites à donner",
         {suite("présence", "Présence d'un accompagnant au prochain entretien."),
          suite("prescripteur", "Orientation du patient vers le prescripteur."),
          suite("contact", "Prise de contact avec le prescripteur.")}},
    };
    return table;
}

const std::vector<std::pair<std::string, StepItems>>& groupes()
{
    static const std::vector<std::pair<std::string, StepItems>> table = util::groupes_de(questions());
    return table;
}

const std::vector<std::pair<QuestionKey, std::vector<std::string>>>& suites()
{
    static const std::vector<std::pair<QuestionKey, std::vector<std::string>>> table{
        {"avk/02_surveillance|présence", {"presence"}},
        {"avk/02_surveillance|prescripteur", {"prescripteur", "orientation"}},
        {CONTACT, {"contact", "prise de contact"}},
    };
    return table;
}

const std::map<QuestionKey, std::string>& court_de()
{
    static const std::map<QuestionKey, std::string> table{
        {"avk/02_surveillance|INR", "valeur de l'INR cible"},
        {"avk/02_surveillance|dosage", "calendrier et laboratoire unique"},
        {"avk/02_surveillance|calendrier", "possession du calendrier de suivi"},
        {"avk/02_surveillance|matin", "prise de sang le matin"},
        {"avk/02_surveillance|résultats", "transmission de l'INR le jour même"},
        {"avk/02_surveillance|carnet", "report des INR sur le carnet"},
        {"avk/02_surveillance|appeler", "conduite à tenir hors fourchette"},
        {"avk/03_observance|Risques en cas d'oubli", "risques en cas d'oubli"},
        {"avk/03_observance|Oubli d'une dose", "conduite à tenir après un oubli"},
    };
    return table;
}

constexpr std::array<const char*, 6> GIRERD_MARQUEURS{"ce matin",  "depuis votre derniere", "en retard",
                                                      "memoire",   "mal que de bien",       "trop de medicaments"};

// Curly apostrophe made straight, lower case, accents dropped, blanks trimmed.
std::string norm(const std::string& texte)
{
    QString t = QString::fromStdString(texte);
    t.replace(QChar(0x2019), QChar('\''));
    const QString decomposed = t.toLower().normalized(QString::NormalizationForm_D);
    QString out;
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing) {
            out.append(c);
        }
    }
    return out.trimmed().toStdString();
}

bool commence(const std::string& texte, const std::string& debut)
{
    return texte.starts_with(debut);
}

// The questions of one form, the follow-ups excepted.
std::vector<StepItemRef> items_de(const FormId& fiche)
{
    std::vector<StepItemRef> out;
    for (const auto& [title, list] : questions()) {
        for (const Question& q : list) {
            if (!q.suite && q.item->fiche == fiche) {
                out.push_back(q.item);
            }
        }
    }
    return out;
}

std::optional<std::string> champ_par_debut(const std::vector<CatalogueField>& catalogue,
                                           const std::vector<std::string>& debuts)
{
    for (const CatalogueField& f : catalogue) {
        if (f.nature != "ouinon" || !f.champ) {
            continue;
        }
        const std::string name = norm(*f.champ);
        for (const std::string& debut : debuts) {
            if (commence(name, debut)) {
                return *f.champ;
            }
        }
    }
    return std::nullopt;
}

std::vector<std::string> manques(const FormId& fiche, const Answers& rep)
{
    std::vector<std::string> out;
    for (const StepItemRef& item : items_de(fiche)) {
        if (!item->ouvert && !reponse::oui(rep, item->cle)) {
            out.push_back(court_de().at(item->cle));
        }
    }
    return out;
}

// The six Girerd answers when all six are given.
std::optional<int> favorables(const StepFormData& data)
{
    const std::vector<std::optional<bool>> answers = data.scored.value_or(std::vector<std::optional<bool>>{});
    if (answers.size() != 6 || std::ranges::any_of(answers, [](const auto& a) { return !a.has_value(); })) {
        return std::nullopt;
    }
    return static_cast<int>(std::ranges::count(answers, std::optional<bool>(false)));
}

std::string girerd(const StepFormData& data)
{
    const std::optional<int> score = favorables(data);
    if (!score) {
        return {};
    }
    const char* niveau = *score == 6 ? "bonne observance" : *score >= 4 ? "observance faible" : "non-observance";
    return "Girerd : " + std::to_string(*score) + "/6 réponses favorables - " + niveau + ".";
}

std::map<std::string, std::string> girerd_cases(const std::vector<CatalogueField>& catalogue,
                                                const StepFormData& data)
{
    std::map<std::string, std::string> out;
    const std::vector<std::optional<bool>> answers = data.scored.value_or(std::vector<std::optional<bool>>{});
    if (std::ranges::none_of(answers, [](const auto& a) { return a.has_value(); })) {
        return out;
    }
    for (const CatalogueField& f : catalogue) {
        if (f.nature != "ouinon" || !f.champ || !f.etats || f.etats->empty()) {
            continue;
        }
        const std::string name = norm(*f.champ);
        for (std::size_t i = 0; i < GIRERD_MARQUEURS.size(); ++i) {
            if (name.find(GIRERD_MARQUEURS[i]) != std::string::npos && i < answers.size() && answers[i]) {
                out[*f.champ] = *answers[i] ? f.etats->front() : f.etats->back();
                break;
            }
        }
    }
    if (const std::optional<int> score = favorables(data)) {
        const std::size_t rang = *score == 6 ? 0 : *score >= 4 ? 1 : 2;
        for (const CatalogueField& f : catalogue) {
            if (f.champ && f.etats && commence(norm(*f.champ), "total") && f.etats->size() >= 3) {
                std::vector<std::string> ordre = *f.etats;
                std::ranges::sort(ordre);
                out[*f.champ] = ordre[rang];
            }
        }
    }
    return out;
}

std::string appreciation(const FormId& fiche, const Answers& rep, const StepFormData& data)
{
    std::size_t fermes = 0;
    for (const StepItemRef& item : items_de(fiche)) {
        fermes += item->ouvert ? 0 : 1;
    }
    const std::vector<std::string> gaps = manques(fiche, rep);
    std::string out = std::to_string(fermes - gaps.size()) + "/" + std::to_string(fermes) + " acquis.";
    out += gaps.empty() ? " Points de la fiche tous maîtrisés." : " À renforcer : " + reponse::joindre(gaps, " ; ") + ".";
    if (fiche == F3 && !girerd(data).empty()) {
        out = QString::fromStdString(out + " " + girerd(data)).trimmed().toStdString();
    }
    return out;
}

std::string synthese(const FormId& fiche, const StepFormData& data)
{
    static const std::map<FormId, std::string> titre{{F2, "surveillance de l'INR"}, {F3, "observance"}};
    std::vector<std::string> parts{"Entretien " + titre.at(fiche) + " du " + reponse::date_jjmmaaaa(data)};
    if (!data.texte("molecule").empty()) {
        parts.push_back("traitement : " + data.texte("molecule"));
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

std::string sujet_contact(const FormId& fiche, const Answers& rep, const StepFormData& data)
{
    if (!reponse::oui(rep, CONTACT)) {
        return {};
    }
    for (const char* key : {"alertes", "actions", "conclusions"}) {
        if (!data.note(key).empty()) {
            return data.note(key);
        }
    }
    const std::vector<std::string> gaps = manques(fiche, rep);
    return gaps.empty() ? std::string() : "Points à revoir avec le prescripteur : " + reponse::joindre(gaps, ", ");
}

class EtapeAvkE2 : public StepModule {
public:
    StepSpec construire_etape() const override { return util::construire(TITRE, {F2, F3}, groupes(), true); }

    FormValues valeurs(const Answers& rep, const StepFormData& data, const std::vector<CatalogueField>& catalogue,
                       const FormId& fiche) const override
    {
        FormValues out = FormValues::object();
        const auto etats = util::etats_par_champ(catalogue);
        for (const StepItemRef& item : items_de(fiche)) {
            if (item->ouvert || !item->champ) {
                continue;
            }
            if (const auto state = util::cocher(etats, *item->champ, reponse::oui(rep, item->cle))) {
                out[*item->champ] = *state;
            }
        }
        for (const auto& [cle, debuts] : suites()) {
            if (const auto champ = champ_par_debut(catalogue, debuts)) {
                if (const auto state = util::cocher(etats, *champ, reponse::oui(rep, cle))) {
                    out[*champ] = *state;
                }
            }
        }
        for (const auto& [champ, state] : girerd_cases(catalogue, data)) {
            out[champ] = state;
        }
        if (fiche == F2) {
            for (const StepItemRef& item : items_de(F2)) {
                const std::string typed =
                    item->ouvert ? QString::fromStdString(reponse::texte(rep, item->cle)).trimmed().toStdString()
                                 : std::string();
                if (!typed.empty()) {
                    out[*item->champ] = util::court(typed, LIMITE_OUVERT);
                }
            }
        }
        const std::string sujet = sujet_contact(fiche, rep, data);
        const std::string remarques
            = util::zone_partagee({data.note("conclusions"), data.note("alertes")}, " ", LIMITE_REMARQUES);
        for (const CatalogueField& f : catalogue) {
            if (f.nature != "texte" || !f.champ || out.contains(*f.champ)) {
                continue;
            }
            const std::string& champ = *f.champ;
            const std::string name = norm(champ);
            if (commence(name, "appreciation")) {
                out[champ] = util::court(appreciation(fiche, rep, data), LIMITE_APPRECIATION);
            } else if (commence(name, "synthese") || commence(name, "synhese")) {
                out[champ] = util::court(synthese(fiche, data), LIMITE_SYNTHESE);
            } else if (commence(name, "remarque")) {
                if (!remarques.empty()) {
                    out[champ] = util::court(remarques, LIMITE_REMARQUES);
                }
            } else if (commence(name, "sujet")) {
                if (!sujet.empty()) {
                    out[champ] = util::court(sujet, LIMITE_SUJET);
                }
            } else if (commence(name, "date") && !sujet.empty() && !_identite_patient(f)) {
                out[champ] = reponse::date_jjmmaaaa(data);
            }
        }
        return out;
    }
};

} // namespace

} // namespace velmora::ameli::module_avk_e2

namespace velmora::ameli {

std::shared_ptr<const StepModule> etape_avk_e2()
{
    return std::make_shared<const module_avk_e2::EtapeAvkE2>();
}

} // namespace velmora::ameli
