#include "counter/process/display_scale.h"

#include <cmath>
#include <algorithm>
#include <climits>

#include <QString>

#include "core/values.h"

namespace velmora::counter {
namespace {

// A text holding an integer literal: optional sign then decimal digits, blanks around it allowed. Values beyond
// the 64-bit range keep their sign so that clamping still works.
std::optional<long long> integer_literal(const std::string& text)
{
    const QString trimmed = QString::fromStdString(text).trimmed();
    qsizetype i = 0;
    if (i < trimmed.size() && (trimmed[i] == u'+' || trimmed[i] == u'-')) {
        ++i;
    }
    if (i == trimmed.size()) {
        return std::nullopt;
    }
    for (qsizetype j = i; j < trimmed.size(); ++j) {
        if (trimmed[j] < u'0' || trimmed[j] > u'9') {
            return std::nullopt;
        }
    }
    bool ok = false;
    const long long value = trimmed.toLongLong(&ok);
    if (ok) {
        return value;
    }
    return trimmed.startsWith(u'-') ? LLONG_MIN : LLONG_MAX;
}

std::optional<long long> served_integer(const nlohmann::json& value)
{
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number)) {
            return std::nullopt;
        }
        const double truncated = std::trunc(number);
        if (truncated >= 9.2e18 || truncated <= -9.2e18) {
            return truncated > 0 ? LLONG_MAX : LLONG_MIN;
        }
        return static_cast<long long>(truncated);
    }
    if (value.is_number_unsigned()) {
        return core::to_int(value).value_or(LLONG_MAX);
    }
    if (value.is_number_integer()) {
        return value.get<long long>();
    }
    if (value.is_string()) {
        return integer_literal(value.get_ref<const std::string&>());
    }
    return std::nullopt;
}

} // namespace

int scaled_size(double val, double font_scale)
{
    const long long rounded = core::round_half_even_int(val * font_scale);
    return rounded < 1 ? 1 : static_cast<int>(std::min<long long>(rounded, INT_MAX));
}

std::optional<double> served_font_scale(const nlohmann::json& value)
{
    const auto number = core::to_float(value);
    if (!number) {
        return std::nullopt;
    }
    return core::clamp_value(*number, FONT_SCALE_MIN, FONT_SCALE_MAX);
}

std::optional<int> notif_display_ms_for(const nlohmann::json& seconds)
{
    const auto integer = served_integer(seconds);
    if (!integer) {
        return std::nullopt;
    }
    const long long clamped =
        core::clamp_value<long long>(*integer, NOTIF_DISPLAY_SECONDS_MIN, NOTIF_DISPLAY_SECONDS_MAX);
    return static_cast<int>(clamped * 1000);
}

double DisplayScale::font_scale() const
{
    const std::lock_guard lock(mutex_);
    return font_scale_;
}

bool DisplayScale::set_font_scale(const nlohmann::json& served)
{
    const auto scale = served_font_scale(served);
    if (!scale) {
        return false;
    }
    const std::lock_guard lock(mutex_);
    const bool changed = *scale != font_scale_;
    font_scale_ = *scale;
    return changed;
}

int DisplayScale::s(double val) const
{
    return scaled_size(val, font_scale());
}

int DisplayScale::notif_display_ms() const
{
    const std::lock_guard lock(mutex_);
    return notif_display_ms_;
}

bool DisplayScale::set_notif_display_seconds(const nlohmann::json& val)
{
    const auto ms = notif_display_ms_for(val);
    if (!ms) {
        return false;
    }
    const std::lock_guard lock(mutex_);
    const bool changed = *ms != notif_display_ms_;
    notif_display_ms_ = *ms;
    return changed;
}

} // namespace velmora::counter
