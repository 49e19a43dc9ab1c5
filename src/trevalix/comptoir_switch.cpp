#include "trevalix/comptoir_switch.h"

#include <string>

#include "core/ascii.h"
#include "core/unicode_text.h"

namespace velmora::trevalix {

bool comptoir_switched_off(const nlohmann::json& answer)
{
    if (!answer.is_object()) {
        return false;
    }
    const auto enabled = answer.find("comptoir_enabled");
    if (enabled == answer.end()) {
        return false;
    }
    if (enabled->is_boolean()) {
        return !enabled->get<bool>();
    }
    return enabled->is_string()
        && core::ascii_lower(core::python_trimmed_utf8(enabled->get_ref<const std::string&>())) == "false";
}

} // namespace velmora::trevalix
