#pragma once

// The cystitis rapid test: identity fields, the urgency signs and exclusion criteria checked before the urine
// strip, the strip results, the advice given to the patient, the eligibility verdict and the conduct per
// strip result.

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "entretien/fiche_types.h"

namespace velmora::entretien {

// The header's subtitle: who may take the test.
inline constexpr std::string_view CYSTITE_CIBLE = "Femme 16-65 ans · brûlures ou envies fréquentes récentes";
// The target ages, both inside the target.
inline constexpr int CYSTITE_AGE_MIN = 16;
inline constexpr int CYSTITE_AGE_MAX = 65;

inline constexpr std::array<Champ, 5> CYSTITE_FIELDS {{
    {"nom", "Nom"},
    {"prenom", "Prénom"},
    {"naissance", "Date de naissance"},
    {"age", "Âge"},
    {"pharmacien", "Pharmacien"},
}};

// A criterion: the key the panel reports as ticked, the short label of the verdict's reasons, the detail
// printed on the sheet.
struct CritereCystite {
    std::string_view key;
    std::string_view court;
    std::string_view detail;
};

inline constexpr std::array<CritereCystite, 3> CYSTITE_URGENCE {{
    {"fievre", "Fièvre / frissons", "Fièvre rapportée > 38 °C, hypothermie < 36 °C ou frissons"},
    {"pyelo", "Douleur lombaire",
     "Signes de pyélonéphrite : douleur des fosses lombaires ou des flancs, vomissements, diarrhée, douleur "
     "abdominale"},
    {"constantes", "Constantes altérées",
     "Après mesure : PAS < 90 mmHg, FC > 110/min, FR > 20/min, ou T° > 38 °C ou < 36 °C"},
}};

inline constexpr std::array<CritereCystite, 9> CYSTITE_EXCLUSIONS {{
    {"cible", "Homme / hors 16-65", "Sexe masculin, âge < 16 ans ou > 65 ans"},
    {"grossesse", "Enceinte ?", "Grossesse avérée ou non exclue"},
    {"gyneco", "Pertes / prurit", "Signes d'appel gynécologique : leucorrhées, prurit vulvaire ou vaginal"},
    {"recidive", "Récidive",
     "≥ 3 cystites dans les 12 derniers mois, ou épisode non complètement résolu dans les 15 derniers jours"},
    {"uro", "Problème urinaire",
     "Anomalie de l'arbre urinaire : résidu vésical, reflux, lithiase, tumeur, geste endoscopique récent ou "
     "sondage"},
    {"immuno", "Immunodéprimée",
     "VIH, corticothérapie au long cours, chimiothérapie, immunosuppresseurs, ou cathéter veineux implanté"},
    {"renal", "Rein (DFG < 30)", "Insuffisance rénale chronique sévère (DFG < 30 mL/min/1,73 m², CKD-EPI)"},
    {"atb", "Antibio récent",
     "Antibiothérapie en cours pour une autre pathologie, ou fluoroquinolone dans les 3 derniers mois"},
    {"doute", "Doute", "Recueil insuffisant (non-maîtrise du français, réponses inadaptées) ou doute du pharmacien"},
}};

inline constexpr std::array<Champ, 3> CYSTITE_RESULTATS {{
    {"pos", "Positif"},
    {"neg", "Négatif"},
    {"autre", "Ininterprétable"},
}};

inline constexpr std::array<std::string_view, 5> CYSTITE_CONSEILS {{
    "Consulter rapidement en cas de fièvre, douleur lombaire, altération de l'état général, ou si les symptômes "
    "persistent ou s'aggravent 48 h après le traitement.",
    "Consulter un médecin si du sang est visible dans les urines, même une fois la cystite guérie.",
    "Boire au moins 1,5 L par jour, uriner dès le besoin et vider complètement la vessie.",
    "Pas de douche vaginale ni de produit d'hygiène intime parfumé ; s'essuyer d'avant en arrière.",
    "Après un rapport sexuel, uriner aussitôt ; lutter contre la constipation.",
}};

inline constexpr std::string_view CYSTITE_SOURCE
    = "Logigramme 4, annexe II de l'arrêté du 17 juin 2024 (patiente venue spontanément) ; mémo ameli « gêne "
      "fonctionnelle urinaire » (12-2024).";

struct CystiteVerdict {
    std::string level; // "urgence", "exclusion" or "eligible"
    std::vector<std::string> motifs;
    std::string text;
};

struct CystiteConduite {
    std::string level; // "pos" or "orient"
    std::string text; // lines separated by line breaks
    std::string acte;
};

// Urgency signs first, then exclusions; keys outside both tables are ignored.
CystiteVerdict cystite_eligibility(const std::set<std::string, std::less<>>& checked);

// The conduct for a strip result ("pos", "neg", "autre"), or nothing for any other value.
std::optional<CystiteConduite> cystite_conduite(const std::optional<std::string>& resultat);

// The first run of one to three decimal digits (any script) of an age text, as typed ("070" stays "070");
// nothing without a digit.
std::optional<std::string> cystite_age_lu(std::string_view age);

// Whether the age read (that run's value) lies outside CYSTITE_AGE_MIN..CYSTITE_AGE_MAX; nothing when no age
// can be read. "1990" reads 199.
std::optional<bool> cystite_age_hors_cible(const std::optional<std::string>& age);

} // namespace velmora::entretien
