#pragma once

// Content of the pregnant-woman accompaniment interview: identity fields, introduction, the five checklists,
// the three information blocks, the free texts, and the whooping-cough vaccination status by pregnancy term.

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "entretien/fiche_types.h"

namespace velmora::entretien {

inline constexpr std::array<Champ, 9> FE_FIELDS {{
    {"nom", "Nom"},
    {"prenom", "Prénom"},
    {"naissance", "Date de naissance"},
    {"telephone", "Téléphone"},
    {"terme", "Terme (semaines d'aménorrhée)"},
    {"date_terme", "Date prévue d'accouchement"},
    {"medecin", "Médecin / sage-femme"},
    {"traitements", "Traitements en cours"},
    {"pharmacien", "Pharmacien"},
}};

inline constexpr std::string_view FE_INTRO
    = "Entretien d'accompagnement de la femme enceinte (acte EFE) — entretien unique destiné à toute femme enceinte. "
      "Objectifs : sensibiliser au risque tératogène des médicaments, au bon usage et aux dangers de "
      "l'automédication, et à l'importance de la vaccination pendant la grossesse.";

// A titled list of texts (a checklist's items, an information block's lines).
struct BlocTextes {
    std::string_view titre;
    std::span<const std::string_view> lignes;
};

namespace femme_enceinte_lists {

inline constexpr std::array<std::string_view, 4> MEDICAMENTS {{
    "Recueil des traitements chroniques et vérification de leur compatibilité avec la grossesse.",
    "La patiente n'a pas arrêté de sa propre initiative un traitement prescrit.",
    "Médicament potentiellement tératogène repéré → prescripteur informé / orientation.",
    "Information sur les risques liés aux médicaments (recommandations ANSM).",
}};
inline constexpr std::array<std::string_view, 3> AUTOMEDICATION {{
    "Pas d'aspirine ni d'AINS (ibuprofène, kétoprofène…) en automédication.",
    "Paracétamol privilégié à la dose minimale efficace si douleur ou fièvre.",
    "Demander conseil avant toute prise de médicament sans ordonnance.",
}};
inline constexpr std::array<std::string_view, 3> SUBSTANCES {{
    "Information sur les risques de l'alcool (aucune consommation), du tabac et des drogues.",
    "Prudence avec compléments alimentaires, phytothérapie et aromathérapie.",
    "Supplémentation acide folique (péri-conception / 1ᵉʳ trimestre) et vitamine D selon prescription.",
}};
inline constexpr std::array<std::string_view, 4> VACCINATION {{
    "Statut vaccinal vérifié.",
    "Vaccination antigrippale recommandée et proposée.",
    "Vaccination Covid-19 abordée.",
    "Vaccination coqueluche (dTcaP) entre 20 et 36 SA abordée.",
}};
inline constexpr std::array<std::string_view, 2> HYGIENE {{
    "Conseils alimentation et prévention (listériose, toxoplasmose), activité physique adaptée.",
    "Rappel du suivi de grossesse et des rendez-vous médicaux.",
}};
inline constexpr std::array<std::string_view, 4> INFO_VACCINS {{
    "Grippe saisonnière : à tout moment de la grossesse.",
    "Covid-19 : recommandée pendant la grossesse.",
    "Coqueluche (dTcaP) : entre 20 et 36 SA, à chaque grossesse, pour protéger le nouveau-né.",
    "Cocooning : mise à jour vaccinale de l'entourage proche du nourrisson.",
}};
inline constexpr std::array<std::string_view, 3> INFO_MEDICAMENTS {{
    "Ne jamais arrêter seule un traitement chronique : en parler au médecin ou au pharmacien.",
    "Pas d'automédication sans avis : éviter aspirine et AINS (ibuprofène, kétoprofène…).",
    "Préférer le paracétamol à la dose minimale efficace.",
}};
inline constexpr std::array<std::string_view, 2> INFO_DOCUMENTS {{
    "Flyer ANSM « Enceinte, les médicaments c'est pas n'importe comment ! ».",
    "Liens (messagerie) : dossier « Grossesse en bonne santé » (ameli.fr) et guide des futurs parents.",
}};

} // namespace femme_enceinte_lists

inline constexpr std::array<BlocTextes, 5> FE_CHECKLISTS {{
    {"Médicaments & risque tératogène", femme_enceinte_lists::MEDICAMENTS},
    {"Automédication", femme_enceinte_lists::AUTOMEDICATION},
    {"Autres substances & supplémentation", femme_enceinte_lists::SUBSTANCES},
    {"Vaccination", femme_enceinte_lists::VACCINATION},
    {"Hygiène de vie & suivi", femme_enceinte_lists::HYGIENE},
}};

inline constexpr std::array<BlocTextes, 3> FE_INFO_BLOCKS {{
    {"Vaccinations recommandées pendant la grossesse", femme_enceinte_lists::INFO_VACCINS},
    {"Médicaments : les bons réflexes (ANSM)", femme_enceinte_lists::INFO_MEDICAMENTS},
    {"Documents remis à la patiente", femme_enceinte_lists::INFO_DOCUMENTS},
}};

inline constexpr std::array<Champ, 3> FE_FREE_TEXTS {{
    {"conclusions", "Conclusions de l'entretien"},
    {"alertes", "Points de vigilance / orientations"},
    {"actions", "Conseils délivrés et documents remis"},
}};

// First and last week of amenorrhoea, both included, of the whooping-cough vaccination during pregnancy.
inline constexpr std::pair<int, int> COQUELUCHE_WINDOW {20, 36};

// The first one or two consecutive digits of the text, when they make a term from 1 to 45 weeks.
std::optional<int> parse_weeks_amenorrhea(std::string_view text);

// The vaccination advice for the term typed ("now", "schedule" or "late"), or nothing without a readable term.
std::optional<StatusBanner> coqueluche_vaccination_status(std::string_view terme);

} // namespace velmora::entretien
