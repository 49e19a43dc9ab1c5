#include "trevalix/comptoir_switch.h"

#include "core/values.h"

namespace velmora::trevalix {

bool comptoir_switched_off(const nlohmann::json& answer)
{
    if (!answer.is_object()) {
        return false;
    }
    const auto enabled = answer.find("comptoir_enabled");
    return enabled != answer.end() && !enabled->is_null() && !core::switch_value(*enabled);
}

} // namespace velmora::trevalix
