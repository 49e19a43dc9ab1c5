#pragma once

// The documents of one generated chronic-care step, written together into the kind's folder (or its per-user
// fallback): the official forms of the step first, through the official-form engine, then the internal A4 step
// sheet "{prefix}_E{n}_{nom}_{prenom}_{ts}.pdf" (identity, reminders, act to bill, status, scores, checklists with
// their help, inhaler gestures, free texts). An open question of the engine's step prints its label and the text
// typed ("—" when none) where a closed one has its tick box. What the pharmacist typed prints on one line, every
// line or paragraph separator a space, as on the official forms. All files of one generation share one time stamp.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "entretien/pdf_doc.h"
#include "entretien/step_form_data.h"
#include "entretien/step_specs.h"
#include "platform/folders.h"

namespace velmora::entretien {

// Writes the official forms of a step and answers their paths; throws when the engine cannot produce them.
using OfficialFormsWriter = std::function<std::vector<std::filesystem::path>(
    const StepFormData& data, const std::filesystem::path& folder, const std::string& key, int num,
    const StepSpec& step)>;

struct StepSheetServices {
    // Empty: no engine, the official forms are reported as not produced.
    OfficialFormsWriter official_forms{};
    PdfDocOptions pdf{};
    platform::FolderInputs folder_inputs = platform::current_folder_inputs();
};

// The engine's writer over one AmeliFiches (which must outlive it), names cleaned by `_sanitize`.
OfficialFormsWriter official_forms_of(const ameli::AmeliFiches& fiches);

// Writes the step's documents into `out_dir` (the kind's folder when empty) and answers the main document: the
// first official form, else the sheet. `produced`, when given, receives every path written, official forms
// first. A failing engine is logged and only costs the official forms; other failures reach the caller.
std::filesystem::path build_step_pdf(const StepFormData& data, const std::filesystem::path& out_dir,
                                     const std::string& key, int num, const StepSpec& step,
                                     const std::vector<std::string>& reminder_lines,
                                     std::vector<std::filesystem::path>* produced,
                                     const StepSheetServices& services = {});

// The Girerd block: six answers (true OUI, false NON, nothing unanswered) and the favourable count's level.
void _pdf_girerd(PdfDoc& doc, const std::vector<std::optional<bool>>& answers, const QColor& color);
// The asthma-control block: five answers 1 to 5 and the verdict of a complete test.
void _pdf_act(PdfDoc& doc, const std::vector<std::optional<int>>& act, const QColor& color);

} // namespace velmora::entretien
