#include "counter/basket/one_shot_timer.h"

#include <utility>

#include "core/threads.h"

namespace velmora::counter {
namespace {

class ThreadTimer final : public OneShotTimer {
public:
    void cancel() override { cancelled.set(); }

    core::Event cancelled;
};

} // namespace

ThreadTimerFacility::ThreadTimerFacility(std::string thread_name) : thread_name_(std::move(thread_name)) {}

std::shared_ptr<OneShotTimer> ThreadTimerFacility::start(double delay_seconds, std::function<void()> callback)
{
    auto timer = std::make_shared<ThreadTimer>();
    core::run_detached(thread_name_, [timer, delay_seconds, callback = std::move(callback)] {
        // The wait ends early only when the arming is cancelled.
        if (!timer->cancelled.wait(delay_seconds > 0.0 ? delay_seconds : 0.0) && callback) {
            callback();
        }
    });
    return timer;
}

} // namespace velmora::counter
