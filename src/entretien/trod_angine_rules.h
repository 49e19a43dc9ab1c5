#pragma once

// The sore-throat rapid test: identity fields, the four McIsaac criteria, the age bands and their weights, the
// score, the recommended conduct, and the advice printed on every sheet.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entretien/fiche_types.h"

namespace velmora::entretien {

inline constexpr std::array<Champ, 4> MCISAAC_FIELDS {{
    {"nom", "Nom"},
    {"prenom", "Prénom"},
    {"age", "Âge"},
    {"pharmacien", "Pharmacien"},
}};

inline constexpr std::array<Champ, 4> MCISAAC_CRITERIA {{
    {"fievre", "Fièvre > 38 °C"},
    {"no_toux", "Absence de toux"},
    {"adeno", "Adénopathies cervicales antérieures douloureuses"},
    {"exsudat", "Exsudat ou tuméfaction des amygdales"},
}};

struct AgeBand {
    std::string_view key;
    std::string_view label;
    int weight;
};

inline constexpr std::array<AgeBand, 4> MCISAAC_AGE_BANDS {{
    {"lt3", "< 3 ans", 0},
    {"3_14", "3 – 14 ans", 1},
    {"15_44", "15 – 44 ans", 0},
    {"ge45", "≥ 45 ans", -1},
}};

inline constexpr int MCISAAC_ADULT_TEST_THRESHOLD = 2;

inline constexpr std::array<std::string_view, 4> ANGINE_CONSEILS {{
    "Antalgique / antipyrétique : paracétamol à la dose minimale efficace (éviter AINS et corticoïdes en "
    "automédication).",
    "Hydratation régulière, repos, boissons fraîches ou tièdes selon le confort.",
    "Pas d'antibiotique si l'angine est virale (la majorité des angines de l'adulte).",
    "Reconsulter en cas d'aggravation : fièvre élevée persistante, difficulté à avaler ou à respirer, gonflement "
    "du cou, éruption cutanée.",
}};

inline constexpr std::string_view MCISAAC_SOURCE
    = "Score de McIsaac (adaptation du score de Centor) — recommandations HAS / SPILF sur l'angine ; TROD angine "
      "réalisable à l'officine.";

// The band of that key, or nothing for an unknown key.
std::optional<AgeBand> mcisaac_age_band(std::string_view key);

// The band of an age typed in the age field ("31", "31 ans", "18 mois"): its first run of digits, at most three of
// them, read as years; nothing when the text holds no digit or there is no age.
std::optional<std::string> age_band_from_years(const std::optional<std::string>& age);
std::optional<std::string> age_band_from_years(int age);

// Ticked criteria by key (keys outside the four criteria are ignored).
using McIsaacCriteria = std::map<std::string, bool, std::less<>>;

// One point per ticked criterion plus the band's weight (0 without a known band); may be -1.
int compute_mcisaac_score(const McIsaacCriteria& criteria, const std::optional<std::string>& age_band);
// The same with the criteria as truth values in criteria order; every true value counts, even past the fourth.
int compute_mcisaac_score(const std::vector<bool>& criteria, const std::optional<std::string>& age_band);

// The conduct for a score and an age band: "viral", "test" or "no_test".
StatusBanner mcisaac_recommendation(int score, const std::optional<std::string>& age_band);

} // namespace velmora::entretien
