// A thread blocked in the stand-in's wait_message sleeps until something is pushed or its clock reaches the next
// timer tick: it is woken by a push, by a quit, and by wake() after the hand-set clock has passed the tick.
#include <chrono>
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "platform/desk/in_memory_raw_input.h"

namespace velmora::platform::in_memory_raw_input_test {

using Kind = RawInputMessage::Kind;

constexpr auto ANSWER_BUDGET = std::chrono::seconds(10);
constexpr unsigned TIMER_MS = 200;

class BlockedWait : public ::testing::Test {
protected:
    BlockedWait()
    {
        EXPECT_TRUE(source.create_message_window("c", "t").ok);
        EXPECT_TRUE(source.start_timer(1, TIMER_MS).ok);
    }

    std::future<RawInputMessage> wait_on_a_thread()
    {
        return std::async(std::launch::async, [this] { return source.wait_message(); });
    }

    std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
    InMemoryRawInputSource source {clock};
};

TEST_F(BlockedWait, APushedKeyOrAQuitEndsTheWait)
{
    auto key = wait_on_a_thread();
    source.push_key(0x10, 'A', true);
    ASSERT_EQ(key.wait_for(ANSWER_BUDGET), std::future_status::ready);
    EXPECT_EQ(key.get().kind, Kind::input);

    auto quit = wait_on_a_thread();
    // The thread that asked for its id is the one a quit is posted to; any thread's id serves the stand-in.
    const RawInputThreadId id = source.current_thread_id();
    ASSERT_TRUE(source.post_quit(id));
    ASSERT_EQ(quit.wait_for(ANSWER_BUDGET), std::future_status::ready);
    EXPECT_EQ(quit.get().kind, Kind::quit);
}

TEST_F(BlockedWait, TheTimerComesOnceTheClockHasPassedItsTick)
{
    auto tick = wait_on_a_thread();
    clock->advance(TIMER_MS / 1000.0);
    source.wake();
    ASSERT_EQ(tick.wait_for(ANSWER_BUDGET), std::future_status::ready);
    EXPECT_EQ(tick.get().kind, Kind::timer);

    // The next tick is one period later on the clock.
    EXPECT_FALSE(source.poll_message());
    clock->advance(TIMER_MS / 1000.0);
    const auto next = source.poll_message();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->kind, Kind::timer);
}

} // namespace velmora::platform::in_memory_raw_input_test
