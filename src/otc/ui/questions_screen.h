#pragma once

// The questions screen of the consultation page: the patient profile (age group, a child's weight, sex,
// pregnancy, other medicines) and the chosen entry's questions as chip rows, with the "Voir la fiche" footer
// that sends the sheet request. Its widgets and operations belong to the page (otc/ui/consultation_page.h);
// this header holds its texts and the small decisions it takes.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <QString>

namespace velmora::otc {

inline constexpr const char* TEXTE_VOIR_FICHE = "Voir la fiche";
inline constexpr const char* TEXTE_PREPARATION = "Préparation…";
inline constexpr const char* TEXTE_SERVICE_INDISPONIBLE = "Service indisponible. Vérifiez la connexion.";
inline constexpr const char* TEXTE_FICHE_INDISPONIBLE = "Fiche indisponible. Réessayez.";

// Whether a question's label stands above its chips: a multiple choice, or a label of 15 characters or more.
bool libelle_au_dessus(const nlohmann::ordered_json& question);

// The footer hint for what is missing: "Manque : " and the labels joined by ", ", or "" when nothing is.
QString texte_manque(const std::vector<std::string>& manquants);

// The footer hint of a refused sheet answer: "⚠ " and its message when it is a map with a non-empty one, else
// "⚠ Fiche indisponible. Réessayez.".
QString texte_echec_fiche(const nlohmann::ordered_json& res);

} // namespace velmora::otc
