#pragma once

// Small helpers shared by the GUI hub's corner slots (hub_bottom_right.cpp, hub_top_right.cpp): the hub's
// logger, the test of whether a held card is still on screen, and the reading of loose trigger fields.

#include <memory>
#include <optional>
#include <string>

#include <spdlog/logger.h>

#include <nlohmann/json.hpp>

#include "core/log.h"
#include "core/values.h"
#include "counter/process/app_log.h"

namespace velmora::ui::detail {

inline std::shared_ptr<spdlog::logger> hub_log()
{
    return core::logger(counter::APP_LOGGER_NAME);
}

// A held card is open while it exists (a deleted one reads as null), has not closed and its window is visible.
template <typename Card>
bool card_open(const Card* card)
{
    return card != nullptr && !card->is_closed() && card->isVisible();
}

// A field of a map; null when missing or when the value is not a map.
inline nlohmann::json field(const nlohmann::json& map, const char* key)
{
    return core::member_or_null(map, key);
}

// The household patient reference as a text; nothing for null, an empty text or a value that is not a text.
inline std::optional<std::string> patient_ref_text(const nlohmann::json& ref)
{
    if (!ref.is_string() || ref.get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    return ref.get<std::string>();
}

} // namespace velmora::ui::detail
