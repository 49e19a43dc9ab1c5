#include "platform/win32/win32_quit_requests.h"

#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

#include "session_windows.h"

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

HWND session_window()
{
    const std::vector<HWND> windows = win32_test::session_windows();
    return windows.empty() ? nullptr : windows.front();
}

TEST(Win32QuitRequests, InstallsTheConsoleHandlerAndTheSessionWindowForOneReceiver)
{
    struct Received {
        std::mutex mutex;
        std::vector<QuitEvent> events;
    };
    const auto received = std::make_shared<Received>();
    {
        const Win32QuitRequests requests([received](QuitEvent event) {
            const std::lock_guard lock(received->mutex);
            received->events.push_back(event);
        });
        EXPECT_TRUE(requests.console_active());
        EXPECT_TRUE(requests.window_active());
        const HWND window = session_window();
        ASSERT_NE(window, nullptr);
        SendMessageW(window, WM_ENDSESSION, TRUE, static_cast<LPARAM>(ENDSESSION_LOGOFF));
        {
            const std::lock_guard lock(received->mutex);
            EXPECT_EQ(received->events, std::vector<QuitEvent>{QuitEvent::logoff});
        }
        EXPECT_FALSE(Win32QuitRequests([](QuitEvent) {}).console_active()) << "the console's handler is the first's";
    }
    EXPECT_EQ(session_window(), nullptr);
    EXPECT_TRUE(ConsoleQuitRequests([](QuitEvent) {}).active()) << "the handler is gone with its owner";
    EXPECT_FALSE(Win32QuitRequests({}).active());
}

} // namespace win32_quit_requests_test
} // namespace velmora::platform::win32
