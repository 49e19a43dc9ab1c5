#include "entretien/chronic_banners.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include <QString>

namespace velmora::entretien {

namespace {

struct OubliRule {
    std::string_view dci;
    std::string_view title;
    std::string_view message;
};

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> AOD_BRANDS{{
    {"eliquis", "apixaban"},
    {"xarelto", "rivaroxaban"},
    {"lixiana", "edoxaban"},
    {"pradaxa", "dabigatran"},
}};

constexpr std::array<OubliRule, 4> AOD_OUBLI{{
    {"apixaban", "Oubli — Apixaban (Eliquis), 2×/jour",
     "Prendre la dose oubliée si l'oubli est constaté dans les 6 h suivant l'heure prévue ; s'il reste moins de "
     "6 h avant la prise suivante : sauter. Ne jamais doubler."},
    {"rivaroxaban", "Oubli — Rivaroxaban (Xarelto), 1×/jour",
     "Prendre immédiatement la dose oubliée le jour même (dans les 12 h suivant l'heure prévue) ; ne pas doubler "
     "le lendemain. (Phase aiguë 2×/j : reprendre vite pour assurer 30 mg/j, 2×15 mg possibles en une fois.)"},
    {"edoxaban", "Oubli — Édoxaban (Lixiana), 1×/jour",
     "Prendre la dose oubliée immédiatement le jour même, puis 1×/jour le lendemain. Pas de dose double."},
    {"dabigatran", "Oubli — Dabigatran (Pradaxa), 2×/jour",
     "Prendre la dose oubliée si l'oubli est constaté dans les 6 h suivant l'heure prévue ; s'il reste moins de "
     "6 h avant la dose suivante : omettre. Ne jamais doubler."},
}};

constexpr std::string_view AOD_GENERIC_TITLE = "Conduite en cas d'oubli — AOD";
constexpr std::string_view AOD_GENERIC_MESSAGE
    = "Règle générale : rattraper dans les 6 h suivant l'heure prévue si 2×/j (12 h si 1×/j) ; au-delà, sauter ; "
      "jamais doubler. Préciser la molécule.";

constexpr std::array<std::string_view, 5> KINASE_KEYWORDS{"kinase", "itk", "inib", "imatinib", "palbo"};
constexpr std::array<std::string_view, 15> LONG_COURSE_KEYWORDS{
    "hormon", "tamox",     "létro",     "letro",        "anastro",     "exémes",     "exemes",      "bicalut",
    "torémi", "toremi",    "méthotrex", "methotrex",    "hydroxycarba", "hydroxyurée", "hydroxyuree"};

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool has_part(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

} // namespace

std::string format_g(double value)
{
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, 6);
    return std::string(buffer.data(), result.ptr);
}

std::string lower_utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
}

std::optional<StatusBanner> avk_inr_status(std::string_view value)
{
    const auto start = std::find_if(value.begin(), value.end(), is_ascii_digit);
    if (start == value.end()) {
        return std::nullopt;
    }
    auto end = std::find_if_not(start, value.end(), is_ascii_digit);
    std::string number(start, end);
    if (end != value.end() && (*end == '.' || *end == ',') && end + 1 != value.end() && is_ascii_digit(*(end + 1))) {
        const auto fraction_end = std::find_if_not(end + 1, value.end(), is_ascii_digit);
        number += '.';
        number.append(end + 1, fraction_end);
    }
    double v = 0;
    std::from_chars(number.data(), number.data() + number.size(), v);
    const std::string n = format_g(v);
    if (v < 2.0) {
        return StatusBanner{"schedule", "INR " + n + " bas — sous-dosage",
                            "INR < 2 : anticoagulation insuffisante, risque de caillot. Vérifier l'observance, "
                            "prévenir le médecin."};
    }
    if (v > 3.0) {
        return StatusBanner{"schedule", "INR " + n + " haut — surdosage",
                            std::string("INR > 3 : risque hémorragique. Rechercher un saignement, avis médical ")
                                + (v > 4.5 ? "URGENT" : "rapide") + " (cible par défaut 2-3)."};
    }
    return StatusBanner{"now", "INR " + n + " dans la cible",
                        "INR dans la zone 2-3 : équilibre correct. Poursuivre, contrôle selon le calendrier."};
}

std::optional<StatusBanner> aod_oubli_status(std::string_view value)
{
    std::string t = lower_utf8(value);
    for (const auto& [brand, dci] : AOD_BRANDS) {
        if (has_part(t, brand)) {
            t += ' ';
            t += dci;
        }
    }
    for (const OubliRule& rule : AOD_OUBLI) {
        if (has_part(t, rule.dci)) {
            return StatusBanner{"schedule", std::string(rule.title), std::string(rule.message)};
        }
    }
    if (!QString::fromStdString(std::string(value)).trimmed().isEmpty()) {
        return StatusBanner{"schedule", std::string(AOD_GENERIC_TITLE), std::string(AOD_GENERIC_MESSAGE)};
    }
    return std::nullopt;
}

std::optional<StatusBanner> cancer_class_status(std::string_view value)
{
    const std::string t = lower_utf8(value);
    const auto any_of = [&t](const auto& keywords) {
        return std::any_of(keywords.begin(), keywords.end(), [&t](std::string_view k) { return has_part(t, k); });
    };
    if (any_of(KINASE_KEYWORDS)) {
        return StatusBanner{"schedule", "Inhibiteur de tyrosine kinase — facturation AC2 (80 €)",
                            "EI à surveiller : diarrhée, hypertension, syndrome main-pied. Grade ≥ 2 → oncologie."};
    }
    if (any_of(LONG_COURSE_KEYWORDS)) {
        return StatusBanner{"now", "Hormonothérapie / long cours — facturation AC1 (60 €)",
                            "EI : bouffées de chaleur, douleurs articulaires ; tamoxifène = risque thromboembolique. "
                            "Enjeu = observance dans la durée."};
    }
    return std::nullopt;
}

} // namespace velmora::entretien
