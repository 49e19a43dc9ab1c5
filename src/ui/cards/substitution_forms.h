#pragma once

// How the GUI hub reads a substitution trigger to choose its form: the amber reminder at the bottom right, the
// contract generic cascade, or the violet card; and the one eligibility-style item the amber card shows.
// Pure functions of the trigger map; a value that is not a map reads as an empty one.

#include <nlohmann/json.hpp>

namespace velmora::ui {

// The label of an amber reminder whose `category_label` is missing or blank.
inline constexpr const char* AMBER_LABEL_DEFAULT = "À proposer";

// True when the trigger's `render`, trimmed and lower-cased, is "amber" (a missing or non-text value reads as
// the empty text).
bool substitution_is_amber(const nlohmann::json& trigger);

// True when at least one of the trigger's `candidates` carries a true `action` (the contract generic regime).
bool substitution_is_cascade(const nlohmann::json& trigger);

// The amber card's item: `category` (empty text when missing), `label` (the trimmed `category_label`, or
// AMBER_LABEL_DEFAULT when blank), `rationale` (the trimmed `info_text`, empty when missing).
nlohmann::json amber_substitution_item(const nlohmann::json& trigger);

} // namespace velmora::ui
