#pragma once

// The Girerd observance test on the official forms, recognised by the printed wording of each field, and the
// marking of the thematic groups that take up the gaps found at the evaluation.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ameli/ameli_types.h"

namespace velmora::ameli {

class AmeliFiches;

// The marker put in front of the title of a group that reviews a gap: "▶ ".
inline constexpr const char* MARQUE_LACUNE = "\u25B6 ";

// The index 0 to 5 of the Girerd question a printed question is, or nothing. It must address the patient in the
// second person ("avez vous", "vous est il", "pensez vous", "vous etes vous").
std::optional<int> indice_girerd(const std::optional<std::string>& question);

// True when a field of the form prints a Girerd question.
bool fiche_a_girerd(const AmeliFiches& fiches, const FormId& fiche);

// The Girerd boxes of one form (first state for OUI, second for NON) and its total box (good, weak,
// non-observance by the NONs written on this form), once any answer is set.
FormValues _valeurs_girerd(const std::vector<CatalogueField>& liste_champs, const StepFormData& data);

// The theme of a form for the thematic interviews, or nothing.
std::optional<std::string> theme_de_fiche(const FormId& fiche);

// Prefixes with "▶ " the title of every group one of whose items belongs to a form of a theme in `themes`.
// Unchanged when `themes` is empty or the groups and item lists differ in number.
StepSpec& signaler_lacunes(StepSpec& step, const std::optional<std::set<std::string>>& themes);

} // namespace velmora::ameli
