#include "platform/win32/win32_quit_requests.h"

#include <chrono>
#include <future>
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
        requests.shutdown_done(); // answered at once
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

// The console's handler is called here as the system calls it, on a thread of its own (a program under Wine has
// no console to send it events): a console's close, a logoff and a shutdown are answered once the program reports
// its shutdown done, an interrupt at once; the session window likewise, and the owner's end releases both.
TEST(Win32QuitRequests, ARequestThatEndsTheProcessIsAnsweredOnceTheShutdownIsDone)
{
    const auto handled = [](DWORD control) {
        return std::async(std::launch::async, [control] { return answer_console_event(control); });
    };
    constexpr auto NOT_ANSWERED = std::chrono::milliseconds(300);
    constexpr auto ANSWERED = std::chrono::seconds(10);
    std::vector<QuitEvent> events;
    std::mutex mutex;
    {
        Win32QuitRequests requests(
            [&](QuitEvent event) {
                const std::lock_guard lock(mutex);
                events.push_back(event);
            },
            std::chrono::seconds(60));
        ASSERT_TRUE(requests.console_active());
        EXPECT_EQ(handled(CTRL_BREAK_EVENT).wait_for(ANSWERED), std::future_status::ready);
        std::vector<std::future<bool>> waiting;
        for (const DWORD control : {CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
            waiting.push_back(handled(control));
        }
        for (auto& answer : waiting) {
            EXPECT_EQ(answer.wait_for(NOT_ANSWERED), std::future_status::timeout) << "answered before the shutdown";
        }
        requests.shutdown_done();
        for (auto& answer : waiting) {
            ASSERT_EQ(answer.wait_for(ANSWERED), std::future_status::ready);
            EXPECT_TRUE(answer.get());
        }
        const std::lock_guard lock(mutex);
        EXPECT_EQ(events.size(), 4U);
    }
    EXPECT_FALSE(answer_console_event(CTRL_C_EVENT)) << "no watcher, no answer";

    // The owner going releases a session window still waiting.
    HWND window = nullptr;
    DWORD window_thread = 0;
    {
        const Win32QuitRequests requests([](QuitEvent) {}, std::chrono::seconds(60));
        window = session_window();
        ASSERT_NE(window, nullptr);
        window_thread = GetWindowThreadProcessId(window, nullptr);
        DWORD_PTR result = 0;
        EXPECT_EQ(SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 300, &result), 0);
    }
    EXPECT_FALSE(IsWindow(window));
    const HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, window_thread);
    if (thread != nullptr) {
        EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "the window's thread is joined, not left waiting";
        CloseHandle(thread);
    }
}

} // namespace win32_quit_requests_test
} // namespace velmora::platform::win32
