#include "counter/reports/keyed_rate_limit.h"

#include "core/clock.h"

namespace velmora::counter {

KeyedRateLimit::KeyedRateLimit(double window_seconds)
    : window_seconds_(window_seconds)
{
}

bool KeyedRateLimit::admit(const std::string& key, double now)
{
    const std::lock_guard lock(mutex_);
    const auto found = last_admitted_.find(key);
    if (found != last_admitted_.end() && core::elapsed_seconds(found->second, now) < window_seconds_) {
        return false;
    }
    last_admitted_[key] = now;
    return true;
}

} // namespace velmora::counter
