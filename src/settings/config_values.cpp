/*
 * Converts loosely typed JSON values into integers, reals, truths and texts with the core helpers,
 * and keeps numbers within bounds. The integer and real conversions hand a value they can't
 * convert to one throwing helper, so a caller gets either a result or std::invalid_argument. The
 * truth, text and bounding functions have no such refusal path.
 */
#include "settings/config_values.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "core/ascii.h"
#include "core/values.h"

namespace velmora::settings {

namespace {

bool is_decimal_integer_text(std::string_view text)
{
    // At most one sign is dropped: "-3" leaves "3" and passes, while "+-3" leaves "-3" and a lone
    // "-" leaves nothing, so both fail.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        text.remove_prefix(1);
    }
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

[[noreturn]] void refuse(const char* target, const nlohmann::ordered_json& value)
{
    throw std::invalid_argument(std::string("cannot convert ") + core::py_value_text(value) + " to " + target);
}

} // namespace

long long settings_int(const nlohmann::ordered_json& value)
{
    if (value.is_string()) {
        // A decimal integer only: int("7.5") fails where a real 7.5 would be truncated.
        if (!is_decimal_integer_text(core::ascii_trim(value.get_ref<const std::string&>()))) {
            refuse("an integer", value);
        }
    }
    const std::optional<long long> result = core::to_int(value);
    if (!result) {
        refuse("an integer", value);
    }
    // Dereferencing is sound here because refuse is noreturn: an empty result has already left by
    // exception.
    return *result;
}

double settings_real(const nlohmann::ordered_json& value)
{
    const std::optional<double> result = core::to_float(value);
    if (!result) {
        refuse("a real", value);
    }
    return *result;
}

bool settings_truth(const nlohmann::ordered_json& value)
{
    return core::truthy(value);
}

std::string settings_text(const nlohmann::ordered_json& value)
{
    return core::py_value_text(value);
}

long long bounded(long long value, long long low, long long high)
{
    return core::clamp_value(value, low, high);
}

double bounded(double value, double low, double high)
{
    return core::clamp_value(value, low, high);
}

} // namespace velmora::settings
