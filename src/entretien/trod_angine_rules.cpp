#include "entretien/trod_angine_rules.h"

#include <algorithm>

#include <QString>

#include "core/unicode_text.h"

namespace velmora::entretien {

std::optional<AgeBand> mcisaac_age_band(std::string_view key)
{
    for (const AgeBand& band : MCISAAC_AGE_BANDS) {
        if (band.key == key) {
            return band;
        }
    }
    return std::nullopt;
}

std::optional<std::string> age_band_from_years(const std::optional<std::string>& age)
{
    if (!age) {
        return std::nullopt;
    }
    const QString text = core::qstring(*age);
    qsizetype i = 0;
    while (i < text.size() && !text[i].isDigit()) {
        ++i;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    int years = 0;
    for (qsizetype taken = 0; taken < 3 && i < text.size() && text[i].isDigit(); ++taken, ++i) {
        years = years * 10 + text[i].digitValue();
    }
    if (years < 3) {
        return "lt3";
    }
    if (years <= 14) {
        return "3_14";
    }
    return years <= 44 ? "15_44" : "ge45";
}

std::optional<std::string> age_band_from_years(int age)
{
    return age_band_from_years(std::optional<std::string>(std::to_string(age)));
}

int compute_mcisaac_score(const std::vector<bool>& criteria, const std::optional<std::string>& age_band)
{
    int score = static_cast<int>(std::count(criteria.begin(), criteria.end(), true));
    if (age_band) {
        if (const auto band = mcisaac_age_band(*age_band)) {
            score += band->weight;
        }
    }
    return score;
}

int compute_mcisaac_score(const McIsaacCriteria& criteria, const std::optional<std::string>& age_band)
{
    int score = 0;
    for (const Champ& criterion : MCISAAC_CRITERIA) {
        if (const auto it = criteria.find(criterion.key); it != criteria.end() && it->second) {
            ++score;
        }
    }
    if (age_band) {
        if (const auto band = mcisaac_age_band(*age_band)) {
            score += band->weight;
        }
    }
    return score;
}

StatusBanner mcisaac_recommendation(int score, const std::optional<std::string>& age_band)
{
    const std::string threshold = std::to_string(MCISAAC_ADULT_TEST_THRESHOLD);
    if (age_band == "lt3") {
        return {
            .level = "viral",
            .title = "Angine virale probable — pas de TROD",
            .message = "Avant 3 ans, l'angine est quasi toujours virale (streptocoque A exceptionnel, RAA quasi "
                       "nul) : ni TROD ni antibiotique. Traitement symptomatique et surveillance.",
        };
    }
    if (age_band == "3_14") {
        return {
            .level = "test",
            .title = "Réaliser le TROD angine (enfant ≥ 3 ans)",
            .message = "Chez l'enfant de 3 ans et plus, le TROD angine est recommandé systématiquement (prévalence "
                       "élevée du streptocoque A), quel que soit le score. Positif → antibiotique adapté ; négatif "
                       "→ traitement symptomatique.",
        };
    }
    if (score >= MCISAAC_ADULT_TEST_THRESHOLD) {
        return {
            .level = "test",
            .title = "Réaliser le TROD angine",
            .message = "Score ≥ " + threshold
                + " : réaliser le TROD. Positif → antibiothérapie (amoxicilline 6 jours en 1re intention, hors "
                  "allergie) ; négatif → traitement symptomatique, pas d'antibiotique.",
        };
    }
    return {
        .level = "no_test",
        .title = "Ni TROD ni antibiotique",
        .message = "Score < " + threshold
            + " : probabilité d'angine à streptocoque A faible. Traitement symptomatique (antalgique / "
              "antipyrétique), pas de TROD ni d'antibiotique.",
    };
}

} // namespace velmora::entretien
