#include "trevalix/iso_time.h"

#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "core/calendar_time.h"

namespace velmora::trevalix {

namespace {

struct SplitTime {
    std::time_t seconds;
    long micros;
};

SplitTime split(double wall_seconds)
{
    const double whole = std::floor(wall_seconds);
    long micros = std::lround((wall_seconds - whole) * 1e6);
    auto seconds = static_cast<std::time_t>(whole);
    if (micros >= 1'000'000) {
        micros -= 1'000'000;
        seconds += 1;
    }
    return {seconds, micros};
}

} // namespace

std::string iso_utc(double wall_seconds)
{
    const SplitTime time = split(wall_seconds);
    const std::tm utc = core::utc_calendar_time(time.seconds).value_or(std::tm {});
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", utc.tm_year + 1900, utc.tm_mon + 1,
                                   utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    if (time.micros != 0) {
        text += fmt::format(".{:06}", time.micros);
    }
    return text + "+00:00";
}

std::string local_stamp(double wall_seconds)
{
    const SplitTime time = split(wall_seconds);
    const std::tm local = core::local_calendar_time(time.seconds).value_or(std::tm {});
    return fmt::format("{:04}{:02}{:02}_{:02}{:02}{:02}_{:03}", local.tm_year + 1900, local.tm_mon + 1,
                       local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, time.micros / 1000);
}

} // namespace velmora::trevalix
