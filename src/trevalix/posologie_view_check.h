#pragma once

// The shape a sale view must have before the POSOLOGIE panel changes anything for it.

#include <nlohmann/json.hpp>

namespace velmora::trevalix {

// Throws std::invalid_argument, naming the field at fault, when the view is neither null nor an object, or when
// its `lignes` or `boites` are present and not a list of records. Never names a patient or a medicine.
void check_posologie_view(const nlohmann::json& vue);

} // namespace velmora::trevalix
