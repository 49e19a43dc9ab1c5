#pragma once

// At most one attempt per key within a window, on the monotonic clock. The time is recorded when an attempt is
// let through, before it is made, so a failed attempt blocks its key for the whole window as well. Thread-safe:
// of two simultaneous attempts with the same key, exactly one passes.

#include <map>
#include <mutex>
#include <string>

namespace velmora::counter {

class KeyedRateLimit {
public:
    explicit KeyedRateLimit(double window_seconds);

    // True when `key` was never let through in this run, or when at least the window has passed since it last
    // was (a clock that stepped backwards counts as time elapsed); `now` is then recorded for the key.
    bool admit(const std::string& key, double now);

private:
    const double window_seconds_;
    std::mutex mutex_;
    std::map<std::string, double> last_admitted_;
};

} // namespace velmora::counter
