#include "platform/win32/win32_session_end_window.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

#include "platform/win32/win32_thread_name.h"
#include "session_windows.h"

namespace velmora::platform::win32 {
namespace win32_session_end_window_test {

using win32_test::session_windows;

// What the receiver was handed, and on which threads.
struct Received {
    std::mutex mutex;
    std::vector<QuitEvent> events;
    std::vector<DWORD> threads;
    std::vector<std::wstring> thread_names;

    void add(QuitEvent event)
    {
        const std::lock_guard lock(mutex);
        events.push_back(event);
        threads.push_back(GetCurrentThreadId());
        thread_names.push_back(this_thread_name());
    }
    std::vector<QuitEvent> taken()
    {
        const std::lock_guard lock(mutex);
        return events;
    }
};

QuitReceiver recording(const std::shared_ptr<Received>& received)
{
    return [received](QuitEvent event) { received->add(event); };
}

// True when the thread has ended (or is gone altogether).
bool thread_ended(DWORD thread_id)
{
    const HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, thread_id);
    if (thread == nullptr) {
        return true;
    }
    const bool ended = WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended;
}

TEST(QuitEventOfMessage, TheSessionsEndByItsReasonAndACloseRequest)
{
    struct Case {
        UINT message;
        WPARAM w_param;
        LPARAM l_param;
        std::optional<QuitEvent> event;
    };
    const std::vector<Case> cases {
        {WM_ENDSESSION, TRUE, static_cast<LPARAM>(ENDSESSION_LOGOFF), QuitEvent::logoff},
        {WM_ENDSESSION, TRUE, static_cast<LPARAM>(ENDSESSION_LOGOFF | ENDSESSION_CRITICAL), QuitEvent::logoff},
        {WM_ENDSESSION, TRUE, 0, QuitEvent::shutdown},
        {WM_ENDSESSION, TRUE, static_cast<LPARAM>(ENDSESSION_CRITICAL), QuitEvent::shutdown},
        // Another program refused the end: the session goes on.
        {WM_ENDSESSION, FALSE, static_cast<LPARAM>(ENDSESSION_LOGOFF), std::nullopt},
        {WM_ENDSESSION, FALSE, 0, std::nullopt},
        {WM_CLOSE, 0, 0, QuitEvent::window_closed},
        {WM_QUERYENDSESSION, 0, static_cast<LPARAM>(ENDSESSION_LOGOFF), std::nullopt},
        {WM_DESTROY, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quit_event_of_message(c.message, c.w_param, c.l_param), c.event)
            << "message " << c.message << ", wParam " << c.w_param << ", lParam " << c.l_param;
    }
}

TEST(SessionEndWindow, AHiddenTopLevelWindowOnItsOwnThreadTurnsTheSessionsEndAndCloseIntoRequests)
{
    const auto received = std::make_shared<Received>();
    HWND window = nullptr;
    DWORD window_thread = 0;
    {
        const SessionEndWindow watcher(recording(received));
        ASSERT_TRUE(watcher.active());
        const std::vector<HWND> windows = session_windows();
        ASSERT_EQ(windows.size(), 1U);
        window = windows.front();
        EXPECT_FALSE(IsWindowVisible(window));
        EXPECT_EQ(GetAncestor(window, GA_PARENT), GetDesktopWindow()) << "a top-level window, not a message-only one";
        window_thread = GetWindowThreadProcessId(window, nullptr);
        EXPECT_NE(window_thread, GetCurrentThreadId());

        EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, static_cast<LPARAM>(ENDSESSION_LOGOFF)), TRUE);
        SendMessageW(window, WM_ENDSESSION, TRUE, static_cast<LPARAM>(ENDSESSION_LOGOFF));
        SendMessageW(window, WM_ENDSESSION, FALSE, 0);
        EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, 0), TRUE);
        SendMessageW(window, WM_ENDSESSION, TRUE, 0);
        SendMessageW(window, WM_CLOSE, 0, 0);

        // A sent message is handled before SendMessageW returns: the receiver has run.
        EXPECT_EQ(received->taken(),
                  (std::vector<QuitEvent> {QuitEvent::logoff, QuitEvent::shutdown, QuitEvent::window_closed}));
        const std::lock_guard lock(received->mutex);
        EXPECT_EQ(received->threads, std::vector<DWORD>(3, window_thread));
        EXPECT_EQ(received->thread_names, std::vector<std::wstring>(3, L"session-end")) << "named for the system";
        EXPECT_TRUE(IsWindow(window)) << "a close request leaves the window standing until its owner stops it";
    }
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(session_windows().empty());
    EXPECT_TRUE(thread_ended(window_thread)) << "the owner joins the window's thread";
}

TEST(SessionEndWindow, AReceiverThatThrowsLeavesTheWindowServingAndNoReceiverMakesNoWindow)
{
    const auto received = std::make_shared<Received>();
    {
        const SessionEndWindow watcher([received](QuitEvent event) {
            received->add(event);
            throw std::runtime_error("the receiver failed");
        });
        ASSERT_TRUE(watcher.active());
        const std::vector<HWND> windows = session_windows();
        ASSERT_EQ(windows.size(), 1U);
        SendMessageW(windows.front(), WM_CLOSE, 0, 0);
        SendMessageW(windows.front(), WM_ENDSESSION, TRUE, 0);
        EXPECT_EQ(received->taken(), (std::vector<QuitEvent> {QuitEvent::window_closed, QuitEvent::shutdown}));
    }

    const SessionEndWindow without_receiver({});
    EXPECT_FALSE(without_receiver.active());
    EXPECT_TRUE(session_windows().empty());
}

// Windows may end the process as soon as WM_ENDSESSION is answered: the window answers once the program reports
// its shutdown done, or after its wait's bound; a close request is answered at once. (SendMessageTimeoutW fails
// with ERROR_TIMEOUT while the window has not answered.)
TEST(SessionEndWindow, AnswersTheSessionsEndOnceTheShutdownIsDoneOrItsBoundHasPassed)
{
    constexpr UINT NOT_ANSWERED_MS = 300;
    constexpr UINT ANSWERED_MS = 10000;
    const auto answered = [](HWND window, UINT message, WPARAM w_param, UINT within_ms) {
        DWORD_PTR result = 0;
        return SendMessageTimeoutW(window, message, w_param, 0, SMTO_NORMAL, within_ms, &result) != 0;
    };
    const auto received = std::make_shared<Received>();
    {
        const auto done = std::make_shared<ShutdownDone>();
        const SessionEndWindow watcher(recording(received), done, std::chrono::seconds(60));
        ASSERT_TRUE(watcher.active());
        const HWND window = session_windows().front();
        EXPECT_TRUE(answered(window, WM_CLOSE, 0, ANSWERED_MS));
        EXPECT_TRUE(answered(window, WM_ENDSESSION, FALSE, ANSWERED_MS)) << "a session that goes on";
        EXPECT_FALSE(answered(window, WM_ENDSESSION, TRUE, NOT_ANSWERED_MS)) << "answered before the shutdown";
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
        EXPECT_EQ(received->taken(), (std::vector<QuitEvent> {QuitEvent::window_closed, QuitEvent::shutdown}))
            << "the request was handed over before the wait";
        done->report();
        EXPECT_TRUE(answered(window, WM_NULL, 0, ANSWERED_MS)) << "the window serves again";
        EXPECT_TRUE(answered(window, WM_ENDSESSION, TRUE, ANSWERED_MS)) << "done stays done";
    }
    {
        // Nobody reports: the bound ends the wait.
        const auto never = std::make_shared<ShutdownDone>();
        const SessionEndWindow watcher(recording(received), never, std::chrono::milliseconds(50));
        EXPECT_TRUE(answered(session_windows().front(), WM_ENDSESSION, TRUE, ANSWERED_MS));
    }
}

} // namespace win32_session_end_window_test
} // namespace velmora::platform::win32
