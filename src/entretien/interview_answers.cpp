#include "entretien/interview_answers.h"

#include "core/values.h"

namespace velmora::entretien {

nlohmann::ordered_json InterviewResult::to_json() const
{
    nlohmann::ordered_json info = {
        {"category", category},
        {"label", label},
        {"interview", interview},
        {"score", score ? nlohmann::ordered_json(*score) : nlohmann::ordered_json(nullptr)},
        {"answers", answers},
        {"patient_ref", patient_ref},
        {"patient_nom", patient_nom},
        {"patient_prenom", patient_prenom},
        {"patient_naissance", patient_naissance},
    };
    if (block) {
        info["block"] = {{"key", block->key}, {"days", block->days}};
    }
    return info;
}

nlohmann::ordered_json checklist_answer(const std::string& titre, const std::vector<std::string>& items,
                                        const std::vector<bool>& coches)
{
    nlohmann::ordered_json ticks = nlohmann::ordered_json::array();
    for (const bool tick : coches) {
        ticks.push_back(tick);
    }
    return {{"titre", titre}, {"items", items}, {"coches", std::move(ticks)}};
}

InterviewAnswers sans_sections_vides(InterviewAnswers answers)
{
    InterviewAnswers kept = InterviewAnswers::object();
    for (auto& [key, value] : answers.items()) {
        if ((value.is_object() || value.is_array()) && value.empty()) {
            continue;
        }
        kept[key] = std::move(value);
    }
    return kept;
}

std::string reco_text(const StatusBanner& reco)
{
    return core::py_value_text(
        nlohmann::ordered_json{{"level", reco.level}, {"title", reco.title}, {"message", reco.message}});
}

} // namespace velmora::entretien
