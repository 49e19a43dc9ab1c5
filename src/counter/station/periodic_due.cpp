/*
 * Keeps a start instant and a wait under one mutex; due() and seconds_left() measure elapsed
 * monotonic time against that wait, and rearm() replaces both together.
 */
#include "counter/station/periodic_due.h"

#include <algorithm>

namespace velmora::counter {

PeriodicDue::PeriodicDue(const core::Clock& clock, double interval_seconds, double first_delay_seconds)
    : clock_(clock)
    , interval_seconds_(interval_seconds)
    , armed_at_(clock.monotonic())
    , wait_seconds_(first_delay_seconds)
{
}

bool PeriodicDue::due() const
{
    const std::lock_guard lock(mutex_);
    return core::elapsed_seconds(armed_at_, clock_.monotonic()) >= wait_seconds_;
}

double PeriodicDue::seconds_left() const
{
    const std::lock_guard lock(mutex_);
    return std::max(0.0, wait_seconds_ - core::elapsed_seconds(armed_at_, clock_.monotonic()));
}

void PeriodicDue::rearm()
{
    const std::lock_guard lock(mutex_);
    armed_at_ = clock_.monotonic();
    // Drops the first delay for good: with 0 and 3600, due at once, then 3600 s after each
    // rearm().
    wait_seconds_ = interval_seconds_;
}

} // namespace velmora::counter
