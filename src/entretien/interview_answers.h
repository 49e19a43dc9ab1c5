#pragma once

// What a completed interview or test reports: the questionnaire as answered (InterviewAnswers, strict JSON,
// every tick and yes/no answer travelling beside its wording) inside the completion record (InterviewResult)
// that the controller hands on to the host. Key orders are part of the format.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "entretien/fiche_types.h"

namespace velmora::entretien {

// Top-level keys a panel may fill: "champs", "textes", "girerd", "girerd_items", "checklists", "ouverts".
using InterviewAnswers = nlohmann::ordered_json;

// A notification the host stops proposing for the patient's household for `days` days.
struct NotificationBlock {
    std::string key;
    int days = 0;
};

struct InterviewResult {
    std::string category{};
    std::string label{};
    std::string interview{};
    std::optional<int> score{};
    InterviewAnswers answers = InterviewAnswers::object();
    std::string patient_ref{};
    std::string patient_nom{};
    std::string patient_prenom{};
    std::string patient_naissance{};
    std::optional<NotificationBlock> block{};

    // The record in its key order, "score" null when there is none, "block" only when set.
    nlohmann::ordered_json to_json() const;
};

// One checklist group: {"titre", "items", "coches"}, the ticks aligned on the items.
nlohmann::ordered_json checklist_answer(const std::string& titre, const std::vector<std::string>& items,
                                        const std::vector<bool>& coches);

// The answers without their top-level entries that are an empty map or an empty list.
InterviewAnswers sans_sections_vides(InterviewAnswers answers);

// A recommendation as one text in its dict form: {'level': ..., 'title': ..., 'message': ...}, each value in
// single quotes, or in double quotes when it holds an apostrophe and no double quote.
std::string reco_text(const StatusBanner& reco);

} // namespace velmora::entretien
