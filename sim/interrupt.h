#pragma once
// Ctrl-C (SIGINT) or a termination request (SIGTERM) to the simulation, remembered rather than obeyed on the spot:
// the first ends the run's steps or its keep-running wait, the counter is stopped, the patient's identity checked
// and the run's status printed; one that comes once the run has stopped playing ends the identity check where it
// is (what it has not read is left unchecked) and the run with its status. Once two have come, both signals have
// their default action again: a third ends the simulation at once.
#include <cstddef>

namespace velmora::sim {

// Watches for both signals while it exists; the handlers in place before are put back at its end. One at a time.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // True once a signal arrived since the watch began.
    static bool requested();
    // How many arrived since the watch began.
    static std::size_t requests();
};

} // namespace velmora::sim
