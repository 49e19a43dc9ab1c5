#pragma once

// The chronic-care accompaniments offered at the counter: vitamin K antagonists ("avk"), direct oral
// anticoagulants ("aod"), asthma under inhaled corticosteroids ("asthme") and oral anticancer drugs
// ("anticancer"). Each row of `INTERVIEWS` holds the kind's texts, colours, form fields, evaluation and themes (or
// its three fixed interviews), and the bindings of its status banner, billing family and molecule sheets; the
// shared tables hold the Girerd and asthma-control questionnaires and the inhaler gestures. Built once, never
// modified; it holds no patient data.

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "entretien/chronic_banners.h"
#include "entretien/interview_constants.h"
#include "entretien/molecule_fiches.h"
#include "entretien/panel_palettes.h"
#include "platform/folders.h"

namespace velmora::entretien {

struct ExplainBlock {
    std::string title{};
    std::vector<std::string> lines{};
};

struct QuestionGroup {
    std::string title{};
    std::vector<std::string> items{};
    std::vector<ExplainBlock> explains{};
};

// An evaluation item and the theme its unticked box reveals, if any.
struct ChronicEvalItem {
    std::string text{};
    std::optional<std::string> theme{};
};

struct EvalSpec {
    std::string scored{}; // "girerd" or "act"
    std::vector<ChronicEvalItem> items{};
    std::vector<ExplainBlock> explain{};
};

struct AccompanimentTheme {
    std::string label{};
    std::vector<QuestionGroup> groups{};
    bool girerd = false;
    bool device = false;
};

// The functions the rows bind to one form field; the molecule sheets are handed to all of them.
using BannerFn = std::optional<StatusBanner> (*)(std::string_view text, const MoleculeFiches& fiches);
using FamilyFn = std::pair<std::optional<std::string>, std::optional<std::string>> (*)(std::string_view text,
                                                                                      const MoleculeFiches& fiches);
using SheetsFn = std::vector<std::pair<std::string, std::string>> (*)(std::string_view text,
                                                                       const MoleculeFiches& fiches);

struct BannerBinding {
    std::string field{};
    BannerFn fn = nullptr;
};

// Either a fixed family, or the field whose text `family_fn` reads.
struct BillingBinding {
    std::optional<std::string> family{};
    std::optional<std::string> field{};
    FamilyFn family_fn = nullptr;
};

struct ExternalSheetBinding {
    std::string field{};
    SheetsFn fn = nullptr;
    std::string libelle{};
};

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

// A fixed interview of a kind without themes: its label and groups.
struct FixedStep {
    std::string label{};
    std::vector<QuestionGroup> groups{};
};

using FieldList = std::vector<std::pair<std::string, std::string>>;

struct AccompanimentEntry {
    std::string title{};
    std::string title_pdf{};
    PanelPalette palette{};
    Rgb color{};
    FieldList fields{};
    std::optional<BannerBinding> banner{};
    FieldList free_texts{};
    // The fixed suggestions of the molecule drop-down; the anticancer kind computes them from the sheets.
    std::vector<std::string> molecule_choices{};
    bool molecule_choices_from_fiches = false;
    BillingBinding billing{};
    std::filesystem::path out_dir{};
    std::string footer{};
    std::string prefix{};
    std::string done_cat{};
    std::string done_label{};
    std::optional<EvalSpec> eval{};
    std::vector<std::string> theme_order{};
    std::map<std::string, AccompanimentTheme> themes{};
    std::optional<ExternalSheetBinding> fiche_externe{};
    std::map<int, FixedStep> steps{};

    // The drop-down suggestions (the sheets' labels for the anticancer kind).
    std::vector<std::string> choices(const MoleculeFiches& fiches) const;
};

inline constexpr PanelPalette PAL_AVK{"#2563a8", "#3b82f6", "#1e40af", "#eff6ff", "#1e3a5f", "#dc2626"};
inline constexpr PanelPalette PAL_AOD{"#4f46e5", "#6366f1", "#3730a3", "#eef2ff", "#312e81", "#dc2626"};
inline constexpr PanelPalette PAL_ASTHME{"#0891b2", "#06b6d4", "#0e7490", "#ecfeff", "#164e63", "#dc2626"};
inline constexpr PanelPalette PAL_CANCER{"#7c3aed", "#8b5cf6", "#6d28d9", "#f5f3ff", "#4c1d95", "#dc2626"};

inline constexpr std::array<std::string_view, 6> GIRERD_Q{
    "Ce matin, avez-vous oublié de prendre votre médicament ?",
    "Depuis la dernière fois, avez-vous été en panne de médicament ?",
    "Vous est-il arrivé de prendre votre traitement en retard par rapport à l'heure habituelle ?",
    "Vous est-il arrivé de ne pas prendre votre traitement par oubli (mémoire) ?",
    "Avez-vous arrêté de prendre votre traitement en le trouvant plus néfaste qu'utile ?",
    "Pensez-vous avoir trop de médicaments à prendre ?",
};
inline constexpr int GIRERD_THRESHOLD = 3;
inline constexpr std::string_view GIRERD_ALERT
    = "≤ 3 réponses favorables (« non ») : non-observance — reprendre les freins, proposer pilulier / rappels, "
      "tracer dans la fiche.";

struct ActQuestion {
    std::string_view question;
    std::string_view one;
    std::string_view five;
};
inline constexpr std::array<ActQuestion, 5> ACT_Q{{
    {"Votre asthme vous a-t-il gêné dans vos activités (travail, école, maison) ?", "Tout le temps", "Jamais"},
    {"Avez-vous été essoufflé ?", "Plus d'1×/jour", "Jamais"},
    {"Vos symptômes vous ont-ils réveillé la nuit ou tôt le matin ?", "≥ 4 nuits/sem.", "Jamais"},
    {"Avez-vous utilisé votre inhalateur de secours ?", "≥ 3×/jour", "Jamais"},
    {"Comment évalueriez-vous le contrôle de votre asthme ?", "Pas du tout", "Totalement"},
}};

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> ASTHME_DEVICE{{
    {"spray", "Aérosol-doseur (spray)"},
    {"chambre", "Spray + chambre"},
    {"turbuhaler", "Turbuhaler (poudre)"},
    {"diskus", "Diskus (poudre)"},
}};
// The three gesture lines of a device; empty for an unknown key.
std::vector<std::string> asthme_device_steps(std::string_view device);
// The label of a device; empty for an unknown key.
std::string asthme_device_label(std::string_view device);

// The accent colour of each kind for the step sheet.
Rgb chronic_rgb(std::string_view key);

// The menu entries of the four kinds, in menu order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> ACCOMP_MENU{{
    {"avk", "🩸  AVK"},
    {"aod", "💊  AOD"},
    {"asthme", "🫁  Asthme"},
    {"anticancer", "🎗️  Anticancéreux oraux"},
}};

// The context keys the step panel keeps aside for the official forms.
inline constexpr std::array<std::string_view, 4> CTX_EXTRAS{"pharmacie", "adresse_pharmacie", "telephone_pharmacie",
                                                            "age"};

// SEQ_LABELS: the label of interview 1, 2 or 3 of a themed kind.
std::string seq_label(int num);

using Interviews = std::vector<std::pair<std::string, AccompanimentEntry>>;

// The four rows in order, their folders computed from `inputs`.
Interviews build_interviews(const platform::FolderInputs& inputs);
// The program's table, built at its first use from the process's folders.
const Interviews& INTERVIEWS();
// The row of a key; throws std::out_of_range for another key.
const AccompanimentEntry& interview_entry(std::string_view key);
const PanelPalette& pal_by_key(std::string_view key);

} // namespace velmora::entretien
