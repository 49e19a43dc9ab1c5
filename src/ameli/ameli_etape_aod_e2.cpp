#include "ameli/ameli_etape_aod_e2.h"

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "ameli/ameli_util.h"
#include "ameli/fiches_identite.h"
#include "ameli/step_answers.h"
#include "ameli/zone_partagee.h"

namespace velmora::ameli::module_aod_e2 {

namespace {

const char* const TITRE = "Entretien 2 — Observance et surveillance";
const FormId OBS = "aod/02_observance";
const FormId SUR = "aod/03_surveillance";
const char* const ACCOMPAGNANT = "Présence d’un accompagnant";
const char* const ORIENTATION = "Orientation du patient";
const char* const CONTACT = "Prise de contact";
const char* const BLANC = " ";

QuestionKey cle_de(const FormId& fiche, const std::string& champ)
{
    return fiche + "|" + champ;
}

// One question: its item, whether it is a follow-up, and its short label.
struct Question {
    StepItemRef item;
    bool suite = false;
    std::optional<std::string> resume{};
};

Question clinique(const FormId& fiche, const std::optional<std::string>& champ, const QuestionKey& own_key,
                  const std::string& libelle, std::vector<std::string> aide, const std::string& resume)
{
    return {std::make_shared<const StepItem>(StepItem{.cle = champ ? cle_de(fiche, *champ) : own_key,
                                                      .champ = champ,
                                                      .fiche = fiche,
                                                      .libelle = libelle,
                                                      .aide = std::move(aide)}),
            false, resume};
}

Question suite(const std::string& champ, const std::string& libelle)
{
    return {std::make_shared<const StepItem>(
                StepItem{.cle = cle_de(OBS, champ), .champ = champ, .fiche = OBS, .libelle = libelle}),
            true, std::nullopt};
}

const std::vector<std::pair<std::string, std::vector<Question>>>& questions()
{
    static const std::vector<std::pair<std::string, std::vector<Question>>> table{
        {"Observance — la protection ne dure qu'un jour",
         {clinique(OBS, "Conscience de l'observance", "",
                   "Sait pourquoi son AOD doit être pris tous les jours sans exception ?",
                   {"La protection d'un AOD ne dure qu'une journée environ : elle disparaît dès la prise sautée.",
                    "C'est la grande différence avec les AVK, dont l'effet s'estompe sur plusieurs jours.",
                    "Une seule journée sans traitement suffit pour qu'un caillot se forme."},
                   "importance de la régularité des prises"),
          clinique(OBS, "Risques en cas d'oubli", "", "Connaît les risques encourus en cas d'oubli ?",
                   {"Sans prise, la protection tombe en une journée : risque d'AVC, de phlébite ou d'embolie "
                    "pulmonaire selon l'indication.",
                    "À l'inverse, doubler la dose pour rattraper expose au saignement.",
                    "Aucun oubli ne se compense par une double dose."},
                   "risques encourus en cas d'oubli"),
          clinique(OBS, "Oubli d'une dose", "", "Sait quoi faire s'il oublie une prise ?",
                   {"Une prise par jour : rattraper le jour même, puis reprendre le rythme habituel.",
                    "Deux prises par jour : rattraper si l'heure prévue est proche, sinon passer la dose et attendre "
                    "la suivante.",
                    "Jamais deux doses en même temps ; noter l'oubli et le dire au médecin."},
                   "conduite à tenir en cas d'oubli"),
          clinique(OBS, std::nullopt, "moyen_oubli",
                   "Dispose d'un moyen pour ne pas oublier (pilulier, alarme, repère) ?",
                   {"Adosser la prise à un geste déjà quotidien : petit déjeuner, brossage des dents, coucher.",
                    "Pilulier hebdomadaire ou rappel sur le téléphone : c'est ce qui tient le mieux quand la prise est "
                    "bi-quotidienne.",
                    "Caler le renouvellement sur une date fixe évite la panne de traitement."},
                   "moyen concret pour ne pas oublier")}},
        {"Surveillance — rein et hémoglobine",
         {clinique(SUR, "fonction rénale doit être évaluée", "",
                   "Sait que sa fonction rénale se contrôle au moins une fois par an ?",
                   {"Les AOD sont éliminés par le rein : la dose prescrite en dépend directement.",
                    "Un rein qui s'altère fait monter la concentration du médicament, donc le risque de saignement.",
                    "Contrôle au moins annuel, plus souvent après 75 ans ou en cas de fragilité."},
                   "contrôle annuel de la fonction rénale"),
          clinique(SUR, std::nullopt, "bilan_recent", "A eu une prise de sang de contrôle dans les douze derniers mois ?",
                   {"Regarder la date du dernier bilan avec le patient : au-delà d'un an, il faut le refaire.",
                    "Une ordonnance de biologie peut être demandée au prescripteur sans attendre le renouvellement."},
                   "bilan biologique de moins de douze mois"),
          clinique(SUR, "Situations cliniques", "", "Connaît les situations qui peuvent abîmer sa fonction rénale ?",
                   {"Forte chaleur, fièvre, diarrhée ou vomissements prolongés déshydratent et dégradent le rein.",
                    "Certains médicaments aussi : anti-inflammatoires, diurétiques, certains antibiotiques.",
                    "Dans ces situations, prévenir le médecin : un contrôle rapproché peut être nécessaire."},
                   "situations qui altèrent la fonction rénale"),
          clinique(SUR, "considéré comme fragile", "", "Sait s'il fait partie des patients dits fragiles, et pourquoi ?",
                   {"Sont fragiles : âge avancé, faible poids, fonction rénale déjà diminuée, traitements associés.",
                    "Chez eux la dose est souvent réduite et la surveillance rapprochée.",
                    "Le dire évite que le patient s'inquiète d'une dose plus faible que celle de son entourage."},
                   "notion de patient fragile"),
          clinique(SUR, "boire régulierement", "", "Boit régulièrement, sans attendre d'avoir soif ?",
                   {"Boire tout au long de la journée, en particulier l'été, en cas de fièvre ou de diarrhée.",
                    "La sensation de soif s'émousse avec l'âge : elle ne suffit pas comme repère.",
                    "La déshydratation concentre le médicament et majore le risque de saignement."},
                   "hydratation régulière"),
          clinique(SUR, "Taux d'hémoglobine", "", "Sait que son taux d'hémoglobine est surveillé une fois par an ?",
                   {"Un saignement lent, digestif par exemple, peut passer totalement inaperçu.",
                    "La baisse de l'hémoglobine le révèle avant qu'il ne devienne grave.",
                    "Signaler une fatigue inhabituelle, une pâleur ou un essoufflement à l'effort."},
                   "surveillance de l'hémoglobine")}},
        {"Suites à donner",
         {suite(ACCOMPAGNANT, "Présence d'un accompagnant pour l'entretien suivant"),
          suite(ORIENTATION, "Orientation du patient vers le prescripteur"),
          suite(CONTACT, "Prise de contact avec le prescripteur")}},
    };
    return table;
}

const std::vector<std::pair<std::string, StepItems>>& groupes()
{
    static const std::vector<std::pair<std::string, StepItems>> table = util::groupes_de(questions());
    return table;
}

// The questions of one form, or every follow-up.
std::vector<const Question*> items_de(const FormId& fiche, bool suites = false)
{
    std::vector<const Question*> out;
    for (const auto& group : questions()) {
        for (const Question& q : group.second) {
            if (suites ? q.suite : (!q.suite && q.item->fiche == fiche)) {
                out.push_back(&q);
            }
        }
    }
    return out;
}

int limite(const std::string& champ)
{
    static const std::map<std::string, int> table{
        {"Tx Conscience observance", 300},       {"Remarques/Questions patient", 480},
        {"Synthese entretien", 260},             {"Synthèse de l'entretien", 260},
        {"Appreciation des connaissances", 300}, {"Appréciation sur le niveau", 300},
        {"Sujet de l'echange", 230},             {"Sujet de l'echange 2", 230},
    };
    const auto it = table.find(champ);
    return it == table.end() ? 300 : it->second;
}

// The number of NON answers, or nothing when no Girerd question was answered.
std::optional<int> score_girerd(const StepFormData& data)
{
    const std::vector<std::optional<bool>> answers = data.scored.value_or(std::vector<std::optional<bool>>{});
    bool any = false;
    int score = 0;
    for (const std::optional<bool>& answer : answers) {
        any = any || answer.has_value();
        score += answer == false ? 1 : 0;
    }
    return any ? std::optional(score) : std::nullopt;
}

std::string tranche_girerd(int score)
{
    static const std::array<std::pair<int, const char*>, 3> tranches{
        {{6, "bonne observance"}, {4, "observance faible"}, {0, "non-observance"}}};
    for (const auto& [threshold, label] : tranches) {
        if (threshold <= score) {
            return label;
        }
    }
    return {};
}

std::vector<std::string> manques(const FormId& fiche, const Answers& rep, std::size_t maxi = 3,
                                 const std::set<QuestionKey>& sauf = {})
{
    std::vector<std::string> out;
    for (const Question* q : items_de(fiche)) {
        if (out.size() >= maxi) {
            break;
        }
        if (!reponse::oui(rep, q->item->cle) && q->resume && !sauf.contains(q->item->cle)) {
            out.push_back(*q->resume);
        }
    }
    return out;
}

std::string appreciation(const FormId& fiche, const Answers& rep)
{
    const std::vector<const Question*> items = items_de(fiche);
    int acquired = 0;
    for (const Question* q : items) {
        acquired += reponse::oui(rep, q->item->cle) ? 1 : 0;
    }
    const std::string head = std::to_string(acquired) + "/" + std::to_string(items.size()) + " acquis.";
    const std::vector<std::string> missing = manques(fiche, rep);
    if (missing.empty()) {
        return head + " Points de la fiche tous maîtrisés.";
    }
    return head + " À renforcer : " + reponse::joindre(missing, " ; ") + ".";
}

std::string synthese(const FormId& fiche, const Answers& rep, const StepFormData& data)
{
    const std::string theme = fiche == OBS ? "observance" : "surveillance";
    const std::string code = data.billing_code.value_or("");
    std::string out = reponse::joindre({"Entretien 2 - " + theme + " AOD du " + reponse::date_jjmmaaaa(data),
                                        data.texte("molecule"), code.empty() ? std::string() : "acte " + code},
                                       " - ")
                      + ".";
    if (fiche == OBS) {
        if (const std::optional<int> score = score_girerd(data)) {
            out += " Girerd : " + std::to_string(*score) + "/6 réponses favorables - " + tranche_girerd(*score) + ".";
        }
        return out;
    }
    return out + (reponse::oui(rep, "bilan_recent") ? " Dernier bilan biologique de moins de douze mois."
                                                    : " Aucun bilan biologique documenté depuis plus de douze mois.");
}

std::string conscience(const Answers& rep)
{
    return std::string(reponse::oui(rep, cle_de(OBS, "Conscience de l'observance"))
                           ? "Importance de la régularité comprise."
                           : "Importance de la régularité reprise : la protection tombe en une journée environ dès "
                             "la prise sautée.")
           + " "
           + (reponse::oui(rep, "moyen_oubli") ? "Un pilulier ou un rappel sécurise déjà la prise quotidienne."
                                               : "Aucun repère de prise en place : pilulier ou rappel proposé au "
                                                 "comptoir.");
}

// The notes in a zone of `limite` characters, each keeping its share when they do not all fit.
std::string remarques(const StepFormData& data, int limite)
{
    const std::string alertes = data.note("alertes");
    const std::string actions = data.note("actions");
    return util::zone_partagee({data.note("conclusions"), alertes.empty() ? "" : "Points de vigilance : " + alertes,
                                actions.empty() ? "" : "Conseils délivrés : " + actions},
                               " ", limite);
}

std::string sujet_echange(const FormId& fiche, const Answers& rep, const StepFormData& data)
{
    if (!reponse::oui(rep, cle_de(OBS, CONTACT))) {
        return {};
    }
    std::vector<std::string> motifs;
    std::set<QuestionKey> sauf;
    if (fiche == SUR && !reponse::oui(rep, "bilan_recent")) {
        motifs.emplace_back("bilan rénal de plus de douze mois, ordonnance de biologie à prévoir");
        sauf.insert("bilan_recent");
    }
    if (fiche == OBS) {
        const std::optional<int> score = score_girerd(data);
        if (score && *score <= 3) {
            motifs.push_back("observance insuffisante (Girerd " + std::to_string(*score) + "/6)");
        }
    }
    for (const std::string& label : manques(fiche, rep, 2, sauf)) {
        motifs.push_back(label);
    }
    return motifs.empty() ? std::string() : "Points à signaler : " + reponse::joindre(motifs, " ; ") + ".";
}

class EtapeAodE2 : public StepModule {
public:
    StepSpec construire_etape() const override { return util::construire(TITRE, {OBS, SUR}, groupes(), true); }

    FormValues valeurs(const Answers& rep, const StepFormData& data, const std::vector<CatalogueField>& catalogue,
                       const FormId& fiche) const override
    {
        FormValues out = FormValues::object();
        const auto etats = util::etats_par_champ(catalogue);
        std::vector<const Question*> boxes = items_de(fiche);
        for (const Question* q : items_de(fiche, true)) {
            boxes.push_back(q);
        }
        for (const Question* q : boxes) {
            if (!q->item->champ) {
                continue;
            }
            if (const auto state = util::cocher(etats, *q->item->champ, reponse::oui(rep, q->item->cle))) {
                out[*q->item->champ] = *state;
            }
        }
        const std::map<std::string, std::string> prepared {
            {"Tx Conscience observance", conscience(rep)},
            {"Remarques/Questions patient", remarques(data, limite("Remarques/Questions patient"))}};
        for (const CatalogueField& field : catalogue) {
            if (requis(field.nature, "nature") != "texte") {
                continue;
            }
            const std::string& nom = requis(field.champ, "champ");
            const QString bas = QString::fromStdString(nom).toLower();
            const bool sujet = bas.startsWith(QStringLiteral("sujet de l"));
            const bool date = bas.startsWith(QStringLiteral("date")) && !_identite_patient(field);
            std::string text;
            if (bas.startsWith(QStringLiteral("appreciation")) || bas.startsWith(QStringLiteral("appréciation"))) {
                text = appreciation(fiche, rep);
            } else if (bas.startsWith(QStringLiteral("synth")) || bas.startsWith(QStringLiteral("synh"))) {
                text = synthese(fiche, rep, data);
            } else if (sujet) {
                text = sujet_echange(fiche, rep, data);
            } else if (!date) {
                const auto it = prepared.find(nom);
                text = it == prepared.end() ? std::string() : it->second;
            }
            if (!text.empty()) {
                out[nom] = util::court(text, limite(nom));
            } else if (sujet || date) {
                out[nom] = BLANC;
            }
        }
        return out;
    }
};

} // namespace

} // namespace velmora::ameli::module_aod_e2

namespace velmora::ameli {

std::shared_ptr<const StepModule> etape_aod_e2()
{
    return std::make_shared<const module_aod_e2::EtapeAodE2>();
}

} // namespace velmora::ameli
