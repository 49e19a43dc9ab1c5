#include "trevalix/iso_time.h"

#include <chrono>
#include <cmath>
#include <cstddef>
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

// The number written by `count` decimal digits from `at`; nothing when one of them is no digit or the text ends.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count)
{
    if (at + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (const char digit : text.substr(at, count)) {
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
        value = value * 10 + (digit - '0');
    }
    return value;
}

bool has(std::string_view text, std::size_t at, char expected)
{
    return at < text.size() && text[at] == expected;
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

std::optional<double> iso_utc_seconds(std::string_view text)
{
    // "YYYY-MM-DDTHH:MM:SS", then ".ffffff" or nothing, then "+HH:MM", "-HH:MM" or "Z", and nothing after.
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second || !has(text, 4, '-') || !has(text, 7, '-')
        || !has(text, 10, 'T') || !has(text, 13, ':') || !has(text, 16, ':')) {
        return std::nullopt;
    }
    std::size_t at = 19;
    int micros = 0;
    if (has(text, at, '.')) {
        const auto fraction = digits(text, at + 1, 6);
        if (!fraction) {
            return std::nullopt;
        }
        micros = *fraction;
        at += 7;
    }
    const bool utc = has(text, at, 'Z') && text.size() == at + 1;
    const bool ahead = has(text, at, '+');
    const auto offset_hours = utc ? std::optional(0) : digits(text, at + 1, 2);
    const auto offset_minutes = utc ? std::optional(0) : digits(text, at + 4, 2);
    if (!utc
        && ((!ahead && !has(text, at, '-')) || !offset_hours || !offset_minutes || !has(text, at + 3, ':')
            || text.size() != at + 6)) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date {std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                            std::chrono::day(static_cast<unsigned>(*day))};
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59 || *offset_hours > 23 || *offset_minutes > 59) {
        return std::nullopt;
    }
    const auto days = static_cast<double>(std::chrono::sys_days(date).time_since_epoch().count());
    const int offset = (*offset_hours * 3600 + *offset_minutes * 60) * (ahead ? 1 : -1);
    return days * 86400.0 + *hour * 3600 + *minute * 60 + *second - offset + micros / 1e6;
}

std::string local_stamp(double wall_seconds)
{
    const SplitTime time = split(wall_seconds);
    const std::tm local = core::local_calendar_time(time.seconds).value_or(std::tm {});
    return fmt::format("{:04}{:02}{:02}_{:02}{:02}{:02}_{:03}", local.tm_year + 1900, local.tm_mon + 1,
                       local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, time.micros / 1000);
}

} // namespace velmora::trevalix
