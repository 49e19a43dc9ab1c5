#pragma once

#include <nlohmann/json.hpp>

namespace velmora::trevalix {

// The server's kill switch `comptoir_enabled` in an answer. Turning it off stops the capture and throws away the
// prescriptions waiting in the spool, so it is read narrowly: only JSON false, or the text "false" in any case once
// trimmed, turns it off; any other value (0, "", "non", null, a list...) and a missing key leave the capture on.
bool comptoir_switched_off(const nlohmann::json& answer);

} // namespace velmora::trevalix
