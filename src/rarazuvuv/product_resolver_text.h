#pragma once

// Texts of the product resolver's statistics: characters of UTF-8 texts counted and cut as code points, the
// local time stamps, and the age of a map from its `generated_at`.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmora::rarazuvuv {

// Code points of a UTF-8 text (continuation bytes not counted).
std::size_t character_count(std::string_view text);
// The first `count` code points of a UTF-8 text (the whole text when it is shorter).
std::string first_characters(std::string_view text, std::size_t count);

// The local date and time of a wall-clock reading, to the second: "2025-03-14T08:05:09".
std::string local_iso_seconds(double wall_seconds);

// Hours from `generated_at` to the local time of `now_wall_seconds`, rounded to one decimal (halves to even),
// negative for a time in the future; both read as local times without zone. `generated_at` must be a text in ISO
// 8601 form without offset: a date ("2025-03-14", midnight), or a date, "T" or a blank, and a time to the minute,
// second or fraction of a second. Anything else gives nothing.
std::optional<double> map_age_hours(const nlohmann::json& generated_at, double now_wall_seconds);

} // namespace velmora::rarazuvuv
