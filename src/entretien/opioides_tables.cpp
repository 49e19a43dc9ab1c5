#include "entretien/opioides_tables.h"

#include <algorithm>

#include "core/unicode_text.h"

namespace velmora::entretien {

int compute_pomi_score(const PomiAnswers& answers)
{
    return static_cast<int>(
        std::count_if(answers.begin(), answers.end(), [](const std::optional<bool>& a) { return a == true; }));
}

std::string auto_alert_text(int score, std::string_view molecule)
{
    const std::string propre = core::python_trimmed_utf8(molecule);
    const std::string partie = propre.empty() ? std::string() : " Médicament concerné : " + propre + ".";
    return "Score POMI = " + std::to_string(score) + "/5 : risque actuel de mésusage suspecté." + partie
        + " Médecin prescripteur et médecin traitant à alerter via messagerie sécurisée de santé (MSS).";
}

} // namespace velmora::entretien
