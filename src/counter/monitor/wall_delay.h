#pragma once

// Delays measured on the wall clock, which the pharmacist may set back: a delta that goes negative counts as
// a delay that has run out.

namespace velmora::counter {

// Whether at least `delay` seconds have passed from `since` to `now`, a negative delta counting as passed.
inline bool wall_delay_passed(double since, double now, double delay)
{
    const double delta = now - since;
    return delta < 0.0 || delta >= delay;
}

// Whether more than `delay` seconds have passed, a negative delta counting as passed.
inline bool wall_delay_exceeded(double since, double now, double delay)
{
    const double delta = now - since;
    return delta < 0.0 || delta > delay;
}

} // namespace velmora::counter
