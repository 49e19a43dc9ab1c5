// The thread timer facility: a timer fires once on a thread of its own, and a cancelled one never fires. The
// test waits on events the callbacks set, never for a fixed time.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "core/threads.h"
#include "counter/basket/one_shot_timer.h"

namespace velmora::counter {
namespace one_shot_timer_test {

TEST(ThreadTimerFacility, FiresOnItsOwnThreadAndCancelledArmingsNeverFire)
{
    ThreadTimerFacility timers("test-timer");
    const auto caller = std::this_thread::get_id();

    std::atomic<int> cancelled_calls{0};
    auto cancelled = timers.start(0.05, [&] { ++cancelled_calls; });
    cancelled->cancel();

    core::Event fired;
    std::atomic<bool> other_thread{false};
    // Due after the cancelled one: once it fired, the cancelled one's delay had passed too.
    auto kept = timers.start(0.2, [&] {
        other_thread = std::this_thread::get_id() != caller;
        fired.set();
    });
    ASSERT_TRUE(fired.wait(10.0));
    EXPECT_TRUE(other_thread.load());
    EXPECT_EQ(cancelled_calls.load(), 0);
    kept->cancel(); // after it fired: nothing happens
}

} // namespace
} // namespace velmora::counter
