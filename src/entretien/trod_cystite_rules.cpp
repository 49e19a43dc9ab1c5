#include "entretien/trod_cystite_rules.h"

#include <QRegularExpression>
#include <QString>

#include "core/unicode_text.h"

namespace velmora::entretien {

namespace {

template <std::size_t N>
std::vector<std::string> ticked_labels(const std::array<CritereCystite, N>& table,
                                       const std::set<std::string, std::less<>>& checked)
{
    std::vector<std::string> labels;
    for (const CritereCystite& row : table) {
        if (checked.contains(row.key)) {
            labels.emplace_back(row.court);
        }
    }
    return labels;
}

} // namespace

CystiteVerdict cystite_eligibility(const std::set<std::string, std::less<>>& checked)
{
    if (auto urgence = ticked_labels(CYSTITE_URGENCE, checked); !urgence.empty()) {
        return {.level = "urgence",
                .motifs = std::move(urgence),
                .text = "Consultation médicale d'urgence (cabinet ou urgences). Pas de test."};
    }
    if (auto exclusions = ticked_labels(CYSTITE_EXCLUSIONS, checked); !exclusions.empty()) {
        return {.level = "exclusion",
                .motifs = std::move(exclusions),
                .text = "Médecin au mieux sous 24 h. Pas de test à l'officine."};
    }
    return {
        .level = "eligible", .motifs = {}, .text = "Éligible : bandelette (leucocytes + nitrites), avec son accord."};
}

std::optional<CystiteConduite> cystite_conduite(const std::optional<std::string>& resultat)
{
    if (resultat == "pos") {
        return CystiteConduite {
            .level = "pos",
            .text = "Leucocytes ou nitrites +, avec ou sans sang :\n"
                    "Fosfomycine-trométamol 3 g, prise unique.\n"
                    "Si allergie : pivmécillinam 400 mg ×2/j, 3 j (jamais si allergie aux pénicillines).\n"
                    "CI aux deux → médecin sous 24 h, pas d'antibiotique (PEE 10 €).",
            .acte = "PEE 15 € + bon amelipro · DMP",
        };
    }
    if (resultat == "neg") {
        return CystiteConduite {
            .level = "orient",
            .text = "Leucocytes et nitrites négatifs : pas d'antibiotique.\n"
                    "Consultation médicale au mieux sous 24 h.",
            .acte = "PEE 10 €",
        };
    }
    if (resultat == "autre") {
        return CystiteConduite {
            .level = "orient",
            .text = "Test ininterprétable, non réalisable ou autre paramètre seul positif : pas d'antibiotique.\n"
                    "Consultation médicale au mieux sous 24 h.",
            .acte = "PEE 10 € si le test a été fait",
        };
    }
    return std::nullopt;
}

std::optional<std::string> cystite_age_lu(std::string_view age)
{
    static const QRegularExpression first_digits(QStringLiteral("\\d{1,3}"),
                                                 QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = first_digits.match(core::qstring(age));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(0).toStdString();
}

std::optional<bool> cystite_age_hors_cible(const std::optional<std::string>& age)
{
    if (!age) {
        return std::nullopt;
    }
    const std::optional<std::string> digits = cystite_age_lu(*age);
    if (!digits) {
        return std::nullopt;
    }
    int years = 0;
    for (const QChar digit : QString::fromStdString(*digits)) {
        years = years * 10 + digit.digitValue();
    }
    return years < CYSTITE_AGE_MIN || years > CYSTITE_AGE_MAX;
}

} // namespace velmora::entretien
