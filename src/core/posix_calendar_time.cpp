// The calendar time on a POSIX system: localtime_r and gmtime_r.

#include "core/calendar_time.h"

namespace velmora::core {

std::optional<std::tm> local_calendar_time(std::time_t moment)
{
    std::tm calendar {};
    if (localtime_r(&moment, &calendar) == nullptr) {
        return std::nullopt;
    }
    return calendar;
}

std::optional<std::tm> utc_calendar_time(std::time_t moment)
{
    std::tm calendar {};
    if (gmtime_r(&moment, &calendar) == nullptr) {
        return std::nullopt;
    }
    return calendar;
}

} // namespace velmora::core
