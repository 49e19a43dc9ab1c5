#pragma once

// When a periodic job of the station is due, decided on the monotonic side of an injected clock, so that its
// schedule is tested without waiting; the loops driving it sleep until then (seconds_left). A clock that steps
// backwards counts as time elapsed.

#include <mutex>

#include "core/clock.h"

namespace velmora::counter {

class PeriodicDue {
public:
    // Due `first_delay_seconds` after construction, then `interval_seconds` after each rearm().
    PeriodicDue(const core::Clock& clock, double interval_seconds, double first_delay_seconds);

    bool due() const;
    // Seconds until due (0 once due).
    double seconds_left() const;
    // The next run comes one interval from now.
    void rearm();

private:
    const core::Clock& clock_;
    const double interval_seconds_;

    mutable std::mutex mutex_;
    double armed_at_;
    double wait_seconds_;
};

} // namespace velmora::counter
