#pragma once

// The time texts the upload spool writes: ISO 8601 in UTC ("2025-03-04T10:11:12.345678+00:00", the fraction left
// out when the microseconds are zero) and the local stamp at the head of a piece's name ("20261118_143012_123").

#include <string>

namespace velmora::trevalix {

// `wall_seconds` since the Unix epoch, in UTC, with its microseconds.
std::string iso_utc(double wall_seconds);

// Local date, time to the second and milliseconds: "%Y%m%d_%H%M%S_" and 3 digits.
std::string local_stamp(double wall_seconds);

} // namespace velmora::trevalix
