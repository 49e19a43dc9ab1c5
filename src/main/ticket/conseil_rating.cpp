#include "main/ticket/conseil_rating.h"

#include <algorithm>

namespace velmora::counter {

std::vector<nlohmann::json> limiter_conseils(const std::vector<nlohmann::json>& conseils)
{
    const auto kept = std::min(conseils.size(), MAX_CONSEILS_PAR_TYPE);
    return {conseils.begin(), conseils.begin() + static_cast<std::ptrdiff_t>(kept)};
}

} // namespace velmora::counter
