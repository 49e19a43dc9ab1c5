#pragma once
// Ctrl-C (SIGINT) or a termination request (SIGTERM) to the simulation, remembered rather than obeyed on the spot:
// the run ends its steps or its keep-running wait, stops the counter, checks the patient's identity and prints
// its status. A second request while the first is being handled ends the simulation at once.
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
};

} // namespace velmora::sim
