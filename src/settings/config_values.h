#pragma once

// Conversions of accessor arguments and stored values of the settings file. Arguments may come loosely typed
// (a number as text, a switch as 0/1); each conversion either gives the value or throws
// std::invalid_argument, so that an accessor fails before anything is written.

#include <string>

#include <nlohmann/json.hpp>

namespace velmora::settings {

// An integer as it is; a real truncated toward zero; a text holding a decimal integer (optional sign,
// surrounding blanks allowed: "7", " -3 "; not "7.5" nor "1e3"); a boolean as 0 or 1. Anything else throws.
long long settings_int(const nlohmann::ordered_json& value);

// A number (a boolean counts as 0.0 or 1.0); a text holding a decimal number, surrounding blanks allowed.
// Anything else, and a value that is not finite, throws.
double settings_real(const nlohmann::ordered_json& value);

// The value's truth: false for false, null, 0, 0.0, an empty text, an empty object or array.
bool settings_truth(const nlohmann::ordered_json& value);

// The value as a text: a text as it is, other values in their Python text form (5 -> "5", true -> "True").
std::string settings_text(const nlohmann::ordered_json& value);

// The smaller of `high` and the value, then the larger of `low` and that; bounds inclusive.
long long bounded(long long value, long long low, long long high);
double bounded(double value, double low, double high);

} // namespace velmora::settings
