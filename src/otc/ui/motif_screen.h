#pragma once

// The motif screen of the consultation page: the search field, the state line and the matching catalogue
// entries as chips under "Pathologies" then "Symptômes". Its widgets and operations belong to the page
// (otc/ui/consultation_page.h); this header holds its texts and the decisions it takes on the catalogue answer.

#include <nlohmann/json.hpp>

#include <QString>

namespace velmora::otc {

inline constexpr const char* TEXTE_CHARGEMENT_MOTIFS = "Chargement des motifs…";
inline constexpr const char* TEXTE_AUCUN_MOTIF =
    "Aucun motif ne correspond : essayez un symptôme (gorge, toux, fièvre…).";
inline constexpr const char* PLACEHOLDER_RECHERCHE = "Pathologie ou symptôme : rhume, gorge, dos…";

// Whether a source answer (catalogue or sheet) is a success: a map whose `status` is "success".
bool reponse_en_succes(const nlohmann::ordered_json& res);

// The state line of a refused catalogue answer: "⚠ " and its message, or "Motifs indisponibles. Réessayez."
// when it has none.
QString texte_echec_catalogue(const nlohmann::ordered_json& res);

} // namespace velmora::otc
