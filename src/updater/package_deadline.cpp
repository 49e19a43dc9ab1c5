/*
 * Adds the connecting time to the cap divided by the rate, after replacing unusable inputs: 512
 * MiB at 512 KiB a second and 30 seconds to connect give 1054 seconds.
 */
#include "updater/package_deadline.h"

#include <algorithm>
#include <cmath>

namespace velmora::updater {

double package_deadline_seconds(std::size_t max_bytes, const PackageRate& rate)
{
    // The divisor must stay finite and above zero for the bound to be a usable number.
    const double floor_rate = std::isfinite(rate.floor_bytes_per_second) && rate.floor_bytes_per_second > 0.0
        ? rate.floor_bytes_per_second
        : PACKAGE_FLOOR_BYTES_PER_SECOND;
    const double connect = std::isfinite(rate.connect_seconds) ? std::max(rate.connect_seconds, 0.0) : 0.0;
    return connect + static_cast<double>(max_bytes) / floor_rate;
}

} // namespace velmora::updater
