#pragma once

#include <nlohmann/json.hpp>

namespace velmora::trevalix {

// The server's kill switch `comptoir_enabled` in an answer: only a value the server states turns the capture off,
// read as every served switch is ("false", 0, "non" as off); absent or null leaves it on.
bool comptoir_switched_off(const nlohmann::json& answer);

} // namespace velmora::trevalix
