#pragma once

// How the settings block reads a served switch: through the one reading of every served switch
// (core::switch_value), so that a served "false", "0", "non" or "off" closes what it switches and "true", "1",
// "oui" or "on" opens it, whatever the server's type. A value the coercion has no word for (null, another text, a
// list) keeps its plain truth: null closes, "peut-être" opens.

#include <nlohmann/json.hpp>

namespace velmora::counter {

// The served value of `key` in the settings block `sn` as a switch; `running` when the block does not hold the key.
bool served_switch(const nlohmann::json& sn, const char* key, bool running);

} // namespace velmora::counter
