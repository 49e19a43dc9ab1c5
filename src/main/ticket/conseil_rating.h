#pragma once

// The advice the counter ticket and the end-of-sale ticket window handle: at most three items of each type
// (free advice, paid-product recommendations). A rating's advice index is a position in the capped list.

#include <cstddef>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmora::counter {

inline constexpr std::size_t MAX_CONSEILS_PAR_TYPE = 3;

// A new list holding the first MAX_CONSEILS_PAR_TYPE items, in order; the items are not looked at.
std::vector<nlohmann::json> limiter_conseils(const std::vector<nlohmann::json>& conseils);

} // namespace velmora::counter
