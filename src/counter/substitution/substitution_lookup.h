#pragma once

// How one served trigger is read against the served settings of the store: its deduplication key and window,
// its display time and its clipboard switch. A key that the trigger carries, whatever its value (null
// included), goes before the setting of the same name. Pure functions: the store calls them with a snapshot
// of its settings.

#include <string>

#include <nlohmann/json.hpp>

namespace velmora::counter {

// Bounds of the served durations (seconds).
inline constexpr double SUBSTITUTION_DEDUP_MIN_S = 5.0;
inline constexpr double SUBSTITUTION_DEDUP_MAX_S = 3600.0;
inline constexpr double SUBSTITUTION_DISPLAY_MIN_S = 5.0;
inline constexpr double SUBSTITUTION_DISPLAY_MAX_S = 90.0;

// The trigger's `dedup_key` when set; else "<category>:<molecule>:<scanned_brand>", each value as Python's
// str() writes it ("None" for a missing or null one).
std::string dedup_key_of(const nlohmann::json& trig);

// The deduplication window in seconds: `dedup_ttl_s` of the trigger when it has the key, else of the
// settings; 180 when unreadable; bounded to 5-3600.
double dedup_ttl_of(const nlohmann::json& trig, const nlohmann::json& settings);

// The display time in milliseconds: `display_seconds` of the trigger when it has the key, else of the
// settings; 15 s when unreadable; bounded to 5-90 s; truncated toward zero (8.001 s gives 8000).
int display_ms_of(const nlohmann::json& trig, const nlohmann::json& settings);

// `copy_cip_to_clipboard` of the trigger when it has the key, else of the settings, read as a served switch
// (core::switch_value: a text "false" is off); nothing anywhere is false.
bool clipboard_enabled_of(const nlohmann::json& trig, const nlohmann::json& settings);

} // namespace velmora::counter
