#include "rarazuvuv/basket_trigger_policy.h"

#include <array>
#include <utility>

#include <QString>

namespace velmora::rarazuvuv {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> REASON_TRIGGERS{{
    {REASON_F7_DELIVERY_CONTROL, API_TRIGGER_F7},
    {REASON_PATIENT_WINDOW_CLOSED, API_TRIGGER_PATIENT_GONE},
    {REASON_PATIENT_CHANGED, API_TRIGGER_PATIENT_GONE},
}};

} // namespace

bool should_force_send(std::string_view state, long long n_products)
{
    return state == SESSION_STATE_COLLECTING && n_products > 0;
}

double choose_idle_seconds(bool patient_present, double short_s, double long_s)
{
    return patient_present ? long_s : short_s;
}

std::string_view trigger_from_reason(std::optional<std::string_view> reason)
{
    if (!reason) {
        return {};
    }
    // Unicode white space counts as blank, as the session's callers may pass any text.
    const QByteArray trimmed =
        QString::fromUtf8(reason->data(), static_cast<qsizetype>(reason->size())).trimmed().toUtf8();
    const std::string_view key(trimmed.constData(), static_cast<std::size_t>(trimmed.size()));
    for (const auto& [known_reason, trigger] : REASON_TRIGGERS) {
        if (key == known_reason) {
            return trigger;
        }
    }
    return {};
}

std::string_view idle_trigger_name(double idle_s, double long_s)
{
    return idle_s >= long_s ? API_TRIGGER_IDLE_PATIENT : API_TRIGGER_IDLE;
}

bool is_recent(double ts, double now, double ttl)
{
    if (ts <= 0.0) {
        return false;
    }
    return now - ts < ttl;
}

} // namespace velmora::rarazuvuv
