#include "core/clock.h"

#include <chrono>
#include <cmath>

namespace velmora::core {

double SystemClock::wall() const
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count();
}

double SystemClock::monotonic() const
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count();
}

ManualClock::ManualClock(double wall_seconds, double monotonic_seconds)
    : wall_(wall_seconds)
    , monotonic_(monotonic_seconds)
{
}

double ManualClock::wall() const
{
    const std::lock_guard lock(mutex_);
    return wall_;
}

double ManualClock::monotonic() const
{
    const std::lock_guard lock(mutex_);
    return monotonic_;
}

void ManualClock::advance(double seconds)
{
    const std::lock_guard lock(mutex_);
    wall_ += seconds;
    monotonic_ += seconds;
}

void ManualClock::set_wall(double wall_seconds)
{
    const std::lock_guard lock(mutex_);
    wall_ = wall_seconds;
}

void ManualClock::set_monotonic(double monotonic_seconds)
{
    const std::lock_guard lock(mutex_);
    monotonic_ = monotonic_seconds;
}

double elapsed_seconds(double earlier, double later)
{
    return std::fabs(later - earlier);
}

} // namespace velmora::core
