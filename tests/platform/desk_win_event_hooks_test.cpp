#include "platform/desk/desk_win_event_hooks.h"

#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace velmora::platform::desk_win_event_hooks_test {

// A capture switched off and on again at once: the first tracker's quit is posted while its loop is still
// starting, and the next tracker's loop starts on the same hooks. The quit ends the first loop only.
TEST(DeskWinEventHooks, EachLoopEndsOnItsOwnQuitOnly)
{
    DeskWinEventHooks hooks(std::make_shared<DeskSource>());
    const WinEventLoopId old_loop = hooks.new_loop();
    const WinEventLoopId new_loop = hooks.new_loop();
    ASSERT_NE(old_loop, new_loop);
    hooks.post_quit(old_loop);

    std::promise<WindowHandle> delivered;
    std::thread new_thread([&] {
        std::promise<WindowHandle>* first = &delivered;
        hooks.set_hook(WIN_EVENT_SYSTEM_FOREGROUND, [&first](std::uint32_t, WindowHandle window, std::int32_t) {
            if (first != nullptr) {
                first->set_value(window);
                first = nullptr;
            }
        });
        hooks.run_message_loop(new_loop);
    });
    hooks.fire(WIN_EVENT_SYSTEM_FOREGROUND, 42);
    auto seen = delivered.get_future();
    // Checked without returning early: the new loop's thread is ended and joined below either way.
    const bool reached = seen.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(reached) << "the new loop took the old loop's quit";
    if (reached) {
        EXPECT_EQ(seen.get(), 42U);
    }

    // The old loop, when it comes to run, finds its quit waiting and ends at once.
    std::thread([&] { hooks.run_message_loop(old_loop); }).join();

    hooks.post_quit(new_loop);
    new_thread.join();
    // Ended loops are forgotten: a late quit for either is ignored.
    hooks.post_quit(old_loop);
    hooks.post_quit(new_loop);
}

} // namespace velmora::platform::desk_win_event_hooks_test
