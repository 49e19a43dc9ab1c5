#pragma once

// Wall and monotonic time behind one interface, so that back-offs, cool-downs, rate limits and time-to-live
// checks are decided on an injected clock and tested without sleeping.

#include <mutex>

namespace velmora::core {

inline constexpr double SECONDS_PER_DAY = 86400.0;

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the Unix epoch (UTC), with sub-second precision.
    virtual double wall() const = 0;
    // Seconds on a clock that never jumps with the calendar; its origin is arbitrary.
    virtual double monotonic() const = 0;
};

// The machine's clocks.
class SystemClock final : public Clock {
public:
    double wall() const override;
    double monotonic() const override;
};

// A clock that tests set and advance by hand. Thread-safe.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double wall_seconds = 1'800'000'000.0, double monotonic_seconds = 1000.0);

    double wall() const override;
    double monotonic() const override;

    // Moves both clocks forward (or backward, for a negative step).
    void advance(double seconds);
    void set_wall(double wall_seconds);
    void set_monotonic(double monotonic_seconds);

private:
    mutable std::mutex mutex_;
    double wall_;
    double monotonic_;
};

// Seconds elapsed between two readings of a clock; a clock that stepped backwards counts as time elapsed
// (the absolute difference), never as a freeze.
double elapsed_seconds(double earlier, double later);

} // namespace velmora::core
