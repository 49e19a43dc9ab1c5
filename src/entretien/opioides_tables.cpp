#include "entretien/opioides_tables.h"

#include <algorithm>

#include "core/unicode_text.h"

namespace velmora::entretien {

namespace {

template <class Lines>
std::string bullets(const Lines& lines)
{
    std::string out;
    for (const std::string_view line : lines) {
        out += (out.empty() ? "• " : "\n• ");
        out += line;
    }
    return out;
}

std::string opioid_info_text()
{
    return std::string(REGLEMENTATION_NOTE) + "\n\n" + bullets(VIGILANCE_NOTES) + "\n\n"
        + std::string(PARACETAMOL_NOTE_INTRO) + "\n" + bullets(PARACETAMOL_DOSES);
}

} // namespace

const std::string OPIOID_INFO_TEXT = opioid_info_text();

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
