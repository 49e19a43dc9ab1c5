#pragma once

// Content of the opioid-analgesic accompaniment interview: identity and prescription fields, regulation and
// vigilance notes, the good-use rules, the paracetamol dose limits and the POMI-5F misuse questionnaire with its
// score and threshold.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entretien/fiche_types.h"

namespace velmora::entretien {

inline constexpr std::array<Champ, 9> PATIENT_FIELDS {{
    {"nom", "Nom"},
    {"prenom", "Prénom"},
    {"naissance", "Date de naissance"},
    {"age", "Âge"},
    {"medecin", "Médecin prescripteur"},
    {"molecule", "Molécule prescrite et dosage"},
    {"posologie", "Posologie et durée de traitement"},
    {"indication", "Indication"},
    {"pharmacien", "Pharmacien"},
}};

inline constexpr std::string_view REGLEMENTATION_NOTE
    = "Durée de prescription limitée à 12 semaines (tramadol par voie orale depuis le 15/04/2020 ; codéine et "
      "dihydrocodéine depuis le 01/03/2025). Au-delà de 3 mois : nouvelle ordonnance. Ces spécialités doivent être "
      "prescrites sur ordonnance sécurisée.";

inline constexpr std::array<std::string_view, 6> VIGILANCE_NOTES {{
    "Antalgique opioïde réservé aux douleurs modérées à intenses ou sévères, sur la durée la plus courte possible.",
    "Douleur aiguë ou post-opératoire : réévaluer rapidement la nécessité de poursuivre.",
    "Non recommandé dans le traitement de la migraine.",
    "Risque de convulsions majoré en cas de dépassement de la dose maximale recommandée.",
    "Arrêt : diminuer progressivement la posologie pour éviter un syndrome de sevrage.",
    "Délivrer dans les plus petits conditionnements adaptés à la prescription.",
}};

inline constexpr std::array<std::string_view, 9> BON_USAGE_RULES {{
    "Respecter la prescription (doses, voie, horaires, durée) : ne pas augmenter les doses ni la fréquence, ni "
    "poursuivre au-delà de la durée prescrite sans avis médical.",
    "Prendre la dose minimale efficace.",
    "Informer sur les effets indésirables fréquents, les signes d'alerte précoces de surdose et le risque de "
    "dépression respiratoire.",
    "Informer sur le risque de surdose en opioïdes.",
    "Vigilance dans la vie quotidienne : conduite (voiture, deux-roues…) et utilisation de machines dangereuses.",
    "Informer sur la démarche d'arrêt du traitement et la surveillance des signes de sevrage.",
    "Ne pas stocker les médicaments opioïdes : rapporter les médicaments non utilisés en pharmacie.",
    "Ne pas donner son traitement opioïde à une autre personne (risque possiblement mortel).",
    "Évaluer / identifier un besoin impérieux de consommer lors des renouvellements.",
}};

inline constexpr std::string_view PARACETAMOL_NOTE_INTRO
    = "Attention aux associations contenant du paracétamol (intégrer aussi les médicaments obtenus sans "
      "ordonnance). Dose quotidienne maximale de paracétamol :";

inline constexpr std::array<std::string_view, 3> PARACETAMOL_DOSES {{
    "80 mg/kg/jour chez l'enfant de moins de 37 kg,",
    "3 g/jour chez l'enfant de 38 kg à 50 kg,",
    "4 g/jour chez l'adulte et l'enfant de plus de 50 kg.",
}};

inline constexpr std::array<std::string_view, 5> POMI_QUESTIONS {{
    "Avez-vous déjà pris ce(s) médicament(s) anti-douleur en quantité PLUS importante, c'est-à-dire une quantité "
    "plus élevée que celle qui vous a été prescrite ?",
    "Avez-vous déjà pris ce(s) médicament(s) anti-douleur plus SOUVENT que prescrit(s) sur votre ordonnance, "
    "c'est-à-dire en réduisant le délai entre deux prises ?",
    "Avez-vous déjà eu besoin de faire renouveler votre ordonnance de ce(s) médicament(s) anti-douleur plus tôt "
    "que prévu ?",
    "Un médecin vous a-t-il déjà dit que vous preniez trop de ce(s) médicament(s) anti-douleur ?",
    "Avez-vous déjà eu la sensation de planer ou ressenti un effet stimulant après avoir pris ce(s) médicament(s) "
    "anti-douleur ?",
}};

inline constexpr int POMI_THRESHOLD = 2;

inline constexpr std::string_view MSS_ALERT
    = "Score POMI ≥ 2 : risque actuel de mésusage — alerter le médecin prescripteur et le médecin traitant via une "
      "messagerie sécurisée de santé (MSS).";

// The questionnaire's reference: the validation article's first author, its journal, year and DOI.
inline constexpr std::string_view POMI_SOURCE = "POMI-5F — Delage N et al., Can J Anesth 2022, doi:10.1007/s12630-022-02210-7";

// The "Points de vigilance" block as one text: the regulation note, a blank line, the vigilance notes as
// bullets ("• "), a blank line, the paracetamol introduction and its doses as bullets, lines cut by "\n".
extern const std::string OPIOID_INFO_TEXT;

// POMI answers in question order: true (yes), false (no) or nothing (not answered).
using PomiAnswers = std::vector<std::optional<bool>>;

// The number of answers that are yes.
int compute_pomi_score(const PomiAnswers& answers);

// The free-text zones of the opioid interview, in order.
inline constexpr std::array<Champ, 3> OPIOID_FREE_TEXTS {{
    {"conclusions", "Conclusions de l'entretien"},
    {"alertes", "Alertes"},
    {"actions", "Actions mises en place / contacts donnés"},
}};

// The alert written for the prescriber and the attending doctor: "Score POMI = <score>/5 : ...", the molecule
// (trimmed) when there is one, then the MSS sentence. Built for any score: the caller decides when it applies.
std::string auto_alert_text(int score, std::string_view molecule = {});

} // namespace velmora::entretien
