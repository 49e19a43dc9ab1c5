#pragma once

// The rules the form catalogue (questionnaires.json) keeps so that every step module reads it the same way, and
// the check of a catalogue against them.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::ameli::fixtures {

// One line per broken rule: "<form> | <field> : <rule>". Empty when the catalogue keeps them all.
//  - a box lists its favourable state first (A, OUI) and its unfavourable one last (NA, NON), each state once;
//  - the direct oral anticoagulant boxes (the Girerd questions apart) hold the export values "0", "1" and, for a
//    three-column grid, "2", in ascending order or reversed, and at least one of their lists is reversed;
//  - every entry of the asthma evaluation carries its field name and its states;
//  - every entry of the asthma principles, inhalation and observance forms carries its nature, and each text zone
//    its field name and PDF field type;
//  - a Girerd total lists three states whose ascending text order is the order the form gives them: good, weak,
//    non-observance.
std::vector<std::string> lint_catalogue(const nlohmann::json& catalogue);

} // namespace velmora::ameli::fixtures
