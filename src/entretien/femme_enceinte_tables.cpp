#include "entretien/femme_enceinte_tables.h"

#include <string>

#include <QString>

#include "core/unicode_text.h"

namespace velmora::entretien {

std::optional<int> parse_weeks_amenorrhea(std::string_view text)
{
    // The first run of one or two decimal digits, of any script, read by their values.
    const QString value = core::qstring(text);
    qsizetype i = 0;
    while (i < value.size() && !value[i].isDigit()) {
        ++i;
    }
    if (i == value.size()) {
        return std::nullopt;
    }
    int weeks = value[i].digitValue();
    if (i + 1 < value.size() && value[i + 1].isDigit()) {
        weeks = weeks * 10 + value[i + 1].digitValue();
    }
    if (weeks < 1 || weeks > 45) {
        return std::nullopt;
    }
    return weeks;
}

std::optional<StatusBanner> coqueluche_vaccination_status(std::string_view terme)
{
    const std::optional<int> sa = parse_weeks_amenorrhea(terme);
    if (!sa) {
        return std::nullopt;
    }
    const auto [lo, hi] = COQUELUCHE_WINDOW;
    const std::string weeks = std::to_string(*sa);
    if (*sa < lo) {
        return StatusBanner {
            .level = "schedule",
            .title = "Vaccination coqueluche à programmer",
            .message = "À " + weeks
                + " SA, la patiente est avant la fenêtre : programmer la vaccination coqueluche "
                  "(dTcaP) entre "
                + std::to_string(lo) + " et " + std::to_string(hi)
                + " SA. Lui rappeler de prévoir le rendez-vous le moment venu.",
            .sa = sa,
        };
    }
    if (*sa > hi) {
        return StatusBanner {
            .level = "late",
            .title = "Vaccination coqueluche — fenêtre 20-36 SA dépassée",
            .message = "À " + weeks + " SA, la fenêtre " + std::to_string(lo) + "-" + std::to_string(hi)
                + " SA est dépassée. Vacciner si non fait et organiser le cocooning de l'entourage (vaccination de "
                  "la mère en post-partum si besoin).",
            .sa = sa,
        };
    }
    return StatusBanner {
        .level = "now",
        .title = "Vaccination coqueluche à proposer maintenant",
        .message = "À " + weeks + " SA, la patiente est dans la fenêtre recommandée (" + std::to_string(lo) + "-"
            + std::to_string(hi)
            + " SA) : proposer dès aujourd'hui la vaccination coqueluche (dTcaP), à renouveler "
              "à chaque grossesse, pour protéger le nouveau-né.",
        .sa = sa,
    };
}

} // namespace velmora::entretien
