#pragma once

// A moment as the calendar and the clock on the wall read it, in the session's time zone or in UTC. std::localtime
// and std::gmtime share one buffer between threads; each system's reentrant form is called here
// (posix_calendar_time.cpp; platform/win32/win32_calendar_time.cpp on Windows).

#include <ctime>
#include <optional>

namespace velmora::core {

// Nothing when the system cannot place the moment (before 1970 on Windows, or out of its range).
std::optional<std::tm> local_calendar_time(std::time_t moment);
std::optional<std::tm> utc_calendar_time(std::time_t moment);

} // namespace velmora::core
