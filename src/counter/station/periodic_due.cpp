#include "counter/station/periodic_due.h"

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

void PeriodicDue::rearm()
{
    const std::lock_guard lock(mutex_);
    armed_at_ = clock_.monotonic();
    wait_seconds_ = interval_seconds_;
}

} // namespace velmora::counter
