#pragma once

// The description of one of the two interviews with a questionnaire (opioids, pregnant woman) that the one
// generic interview panel renders: identity fields, optional scored yes/no questionnaire, checklists,
// information blocks, free-text zones, an optional live banner, the sheet builder and its folder, the colours
// and the completion category. Everything that differs between the two interviews is a value here; the
// controller builds both once and a panel only reads its description.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDateTime>

#include "entretien/fiche_types.h"
#include "entretien/opioides_tables.h"
#include "entretien/panel_palettes.h"
#include "platform/folders.h"

namespace velmora::entretien {

// A field or a free-text zone: its key and its label.
struct SpecChamp {
    std::string key;
    std::string label;
};

// A titled list of texts: a checklist's items or an information block's lines.
struct SpecGroupe {
    std::string titre;
    std::vector<std::string> lignes;
};

// The scored yes/no questionnaire: the score is the number of OUI answers, and reaching `threshold` signals
// misuse. The automatic alert goes to the free-text zone `alert_target` and names the text of the field
// `molecule_field`; an empty key leaves that part out.
struct ScoredQuestionnaire {
    std::vector<std::string> questions{};
    int threshold = 2;
    std::string label{};
    std::string alert_full{};
    std::string alert_target{};
    std::string molecule_field{};
    // The questionnaire's reference; travels with the description, shown nowhere on the panel.
    std::string source{};
};

// A banner that follows the text of one field.
struct DynamicBanner {
    std::string watch_field{};
    // The field's text as typed to a status, or nothing. May throw.
    std::function<std::optional<StatusBanner>(std::string_view text)> compute{};
};

// What an interview panel hands its sheet builder.
struct FicheEntretien {
    // Every field of the description, trimmed ("" when empty).
    ChampsFiche champs{};
    QDateTime date{};
    // The yes/no answers in question order; nothing without a scored questionnaire.
    std::optional<PomiAnswers> scored{};
    std::vector<ChecklistEntry> checklists{};
    // Every free-text zone by key, trimmed ("" when empty).
    ChampsFiche textes{};
    // With a live banner only: the status computed at collection (itself possibly nothing).
    std::optional<std::optional<StatusBanner>> vaccine_status{};
};

// Writes the sheet of `data` into `out_dir` and returns its path. Throws on any failure.
using InterviewPdfBuilder =
    std::function<std::filesystem::path(const FicheEntretien& data, const std::filesystem::path& out_dir)>;

struct InterviewSpec {
    std::string key{};
    std::string title{};
    PanelPalette palette{TEAL};
    std::vector<SpecChamp> fields{};
    std::vector<SpecGroupe> checklists{};
    std::vector<SpecGroupe> info_blocks{};
    std::vector<SpecChamp> free_texts{};
    InterviewPdfBuilder pdf_builder{};
    std::filesystem::path out_dir{};
    std::string done_category{};
    std::string done_label{};
    std::optional<ScoredQuestionnaire> scored{};
    std::optional<DynamicBanner> dynamic_banner{};
};

// The opioid interview: sheets in `out_dir`, or the default interview folder when it is none or empty.
InterviewSpec _opioid_spec(const std::optional<std::filesystem::path>& out_dir = std::nullopt,
                           const platform::FolderInputs& inputs = platform::current_folder_inputs());
// The pregnant-woman interview: sheets in `out_dir`, or that interview's default folder when none or empty.
InterviewSpec _femme_enceinte_spec(const std::optional<std::filesystem::path>& out_dir = std::nullopt,
                                   const platform::FolderInputs& inputs = platform::current_folder_inputs());

} // namespace velmora::entretien
