#pragma once

// The whole bound of a package download, sized from the package's cap: the time to connect, then the cap's bytes
// at the slowest rate the updater accepts. A package never names its size before it comes, so a server that
// trickles costs the download this bound and no more; at the defaults, a package at its 512 MiB cap ends within
// 18 minutes, inside the scheduled task's own run limit of 30.

#include <cstddef>

#include "updater/curl_opener.h"

namespace velmora::updater {

// The slowest download accepted: 512 KiB a second (about 4 Mbit/s).
inline constexpr double PACKAGE_FLOOR_BYTES_PER_SECOND = 512.0 * 1024.0;

struct PackageRate {
    double connect_seconds = DEFAULT_CONNECT_SECONDS;
    // A rate that is not a positive number counts as PACKAGE_FLOOR_BYTES_PER_SECOND.
    double floor_bytes_per_second = PACKAGE_FLOOR_BYTES_PER_SECOND;
};

// `rate.connect_seconds` (never below zero) plus `max_bytes` at `rate.floor_bytes_per_second`, in seconds.
double package_deadline_seconds(std::size_t max_bytes, const PackageRate& rate = {});

} // namespace velmora::updater
