#include "counter/substitution/substitution_lookup.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "core/unicode_text.h"
#include "core/values.h"
#include "counter/substitution/substitution_store.h"

namespace velmora::counter {

namespace substitution_lookup {

// The trigger's own key when it has one (whatever its value), else the setting's; null when neither has it.
const nlohmann::json& own_or_setting(const nlohmann::json& trig, const nlohmann::json& settings, const char* key)
{
    if (trig.is_object()) {
        const auto own = trig.find(key);
        if (own != trig.end()) {
            return *own;
        }
    }
    return core::member_or_null(settings, key);
}

// A served duration read as a floating-point number, the values that are not finite included: a NaN, an
// infinity or a decimal text beyond the double range ("1e999") is a number too large or undefined, which the
// bounds then take to the high end (a negative infinity to the low end). Nothing for what is no number at all.
std::optional<double> served_number(const nlohmann::json& value)
{
    if (value.is_number_float()) {
        return value.get<double>();
    }
    if (const std::optional<double> finite = core::to_float(value)) {
        return finite;
    }
    if (!value.is_string()) {
        return std::nullopt;
    }
    std::string text = core::python_trimmed_utf8(value.get_ref<const std::string&>());
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) {
        text.erase(0, 1);
    }
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const double sign = negative ? -1.0 : 1.0;
    if (text == "nan") {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (text == "inf" || text == "infinity") {
        return sign * std::numeric_limits<double>::infinity();
    }
    // A well-formed decimal text that to_float refused is one too large for a double.
    double magnitude = 0.0;
    const bool starts_as_number = !text.empty() && (std::isdigit(static_cast<unsigned char>(text.front())) != 0
                                                    || text.front() == '.');
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (starts_as_number && end == text.data() + text.size() && ec == std::errc::result_out_of_range) {
        return sign * std::numeric_limits<double>::infinity();
    }
    return std::nullopt;
}

// A served trigger that is a rule: a non-empty object. Anything else served under a code counts as no rule.
bool is_rule(const nlohmann::ordered_json& trig)
{
    return trig.is_object() && !trig.empty();
}

} // namespace substitution_lookup

std::string dedup_key_of(const nlohmann::json& trig)
{
    const nlohmann::json& own = core::member_or_null(trig, "dedup_key");
    if (core::truthy(own)) {
        return core::py_value_text(own);
    }
    return core::py_value_text(core::member_or_null(trig, "category")) + ":"
        + core::py_value_text(core::member_or_null(trig, "molecule")) + ":"
        + core::py_value_text(core::member_or_null(trig, "scanned_brand"));
}

double dedup_ttl_of(const nlohmann::json& trig, const nlohmann::json& settings)
{
    return SubstitutionRulesStore::_as_seconds(substitution_lookup::own_or_setting(trig, settings, "dedup_ttl_s"),
        SubstitutionRulesStore::DEDUP_TTL_S, SUBSTITUTION_DEDUP_MIN_S, SUBSTITUTION_DEDUP_MAX_S);
}

int display_ms_of(const nlohmann::json& trig, const nlohmann::json& settings)
{
    const double seconds = SubstitutionRulesStore::_as_seconds(
        substitution_lookup::own_or_setting(trig, settings, "display_seconds"),
        SubstitutionRulesStore::DISPLAY_SECONDS, SUBSTITUTION_DISPLAY_MIN_S, SUBSTITUTION_DISPLAY_MAX_S);
    return static_cast<int>(std::trunc(seconds * 1000.0));
}

bool clipboard_enabled_of(const nlohmann::json& trig, const nlohmann::json& settings)
{
    return core::switch_value(substitution_lookup::own_or_setting(trig, settings, "copy_cip_to_clipboard"));
}

double SubstitutionRulesStore::_as_seconds(const nlohmann::json& value, double fallback, double lo, double hi)
{
    const std::optional<double> seconds = substitution_lookup::served_number(value);
    if (!seconds) {
        return fallback;
    }
    // min first, then max, as the bounds have always been applied: a NaN ends at hi.
    return std::max(lo, std::min(hi, *seconds));
}

std::optional<nlohmann::json> SubstitutionRulesStore::check(const std::string& code)
{
    const std::string key = core::python_trimmed_utf8(code);
    const std::lock_guard lock(lock_);
    const nlohmann::ordered_json* found = nullptr;
    for (const std::string_view channel : CHANNELS) {
        const auto held = channels_.find(channel);
        if (held == channels_.end() || !held->second.index) {
            continue;
        }
        const auto entry = held->second.index->find(key);
        if (entry != held->second.index->end() && entry->second && substitution_lookup::is_rule(*entry->second)) {
            found = entry->second.get();
            break;
        }
    }
    if (found == nullptr) {
        return std::nullopt;
    }
    nlohmann::json trig(*found);
    const std::string dedup_key = dedup_key_of(trig);
    const double now = options_.clock->monotonic();
    const auto last = last_fired_.find(dedup_key);
    if (last != last_fired_.end() && core::elapsed_seconds(last->second, now) < dedup_ttl_of(trig, *settings_)) {
        return std::nullopt;
    }
    last_fired_[dedup_key] = now;
    return trig;
}

int SubstitutionRulesStore::display_ms(const nlohmann::json& trig) const
{
    return display_ms_of(trig, *settings_snapshot());
}

bool SubstitutionRulesStore::clipboard_enabled(const nlohmann::json& trig) const
{
    return clipboard_enabled_of(trig, *settings_snapshot());
}

} // namespace velmora::counter
