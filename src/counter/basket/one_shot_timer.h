#pragma once

// One-shot timers that call back on a thread of their own after a delay and can be cancelled before they fire.
// The basket session arms one per box scanned; tests inject a facility they fire by hand.

#include <functional>
#include <memory>
#include <string>

namespace velmora::counter {

// One arming. Cancelling keeps a callback whose delay has not yet elapsed from running; a callback already
// started runs to its end. Thread-safe; cancelling twice, or after the callback ran, does nothing.
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    virtual void cancel() = 0;
};

class OneShotTimerFacility {
public:
    virtual ~OneShotTimerFacility() = default;
    // Arms a timer calling `callback` once, `delay_seconds` from now, on a thread of its own. Dropping the
    // returned handle does not cancel it.
    virtual std::shared_ptr<OneShotTimer> start(double delay_seconds, std::function<void()> callback) = 0;
};

// One detached thread per arming, waiting on the arming's cancel event; the thread owns the callback and the
// event, so it may outlive whoever armed it. An exception of the callback is caught and logged by the thread's
// exception barrier.
class ThreadTimerFacility final : public OneShotTimerFacility {
public:
    explicit ThreadTimerFacility(std::string thread_name = "one-shot-timer");
    std::shared_ptr<OneShotTimer> start(double delay_seconds, std::function<void()> callback) override;

private:
    const std::string thread_name_;
};

} // namespace velmora::counter
