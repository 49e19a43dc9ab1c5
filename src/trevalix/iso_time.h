#pragma once

// The time texts the upload spool writes, and reads back: ISO 8601 in UTC ("2025-03-04T10:11:12.345678+00:00", the
// fraction left out when the microseconds are zero) and the local stamp at the head of a piece's name
// ("20261118_143012_123").

#include <optional>
#include <string>
#include <string_view>

namespace velmora::trevalix {

// `wall_seconds` since the Unix epoch, in UTC, with its microseconds.
std::string iso_utc(double wall_seconds);

// The seconds since the Unix epoch that a text of iso_utc's form says, its offset taken as written ("+HH:MM",
// "-HH:MM", or "Z" for UTC); nothing for any other text.
std::optional<double> iso_utc_seconds(std::string_view text);

// Local date, time to the second and milliseconds: "%Y%m%d_%H%M%S_" and 3 digits.
std::string local_stamp(double wall_seconds);

} // namespace velmora::trevalix
