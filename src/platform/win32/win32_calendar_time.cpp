// The calendar time on Windows: the C runtime's localtime_s and gmtime_s (the zone is the session's, from its
// time-zone settings or TZ). Built into the Windows build of core.

#include "core/calendar_time.h"

#include <time.h>

namespace velmora::core {

std::optional<std::tm> local_calendar_time(std::time_t moment)
{
    std::tm calendar {};
    if (localtime_s(&calendar, &moment) != 0) {
        return std::nullopt;
    }
    return calendar;
}

std::optional<std::tm> utc_calendar_time(std::time_t moment)
{
    std::tm calendar {};
    if (gmtime_s(&calendar, &moment) != 0) {
        return std::nullopt;
    }
    return calendar;
}

} // namespace velmora::core
