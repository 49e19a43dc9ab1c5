#include "platform/win32/win32_quit_requests.h"

#include <gtest/gtest.h>

namespace velmora::platform::win32 {
namespace win32_quit_requests_test {

TEST(ConsoleQuitRequests, OneWatcherPerProcessTheNextOnceItIsGone)
{
    {
        const ConsoleQuitRequests watcher([](QuitEvent) {});
        ASSERT_TRUE(watcher.active());
        EXPECT_FALSE(ConsoleQuitRequests([](QuitEvent) {}).active());
    }
    EXPECT_TRUE(ConsoleQuitRequests([](QuitEvent) {}).active());
    EXPECT_FALSE(ConsoleQuitRequests({}).active()) << "a watcher without a receiver watches nothing";
}

} // namespace win32_quit_requests_test
} // namespace velmora::platform::win32
