#include "platform/win32/win32_session_end_window.h"

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>

#include "platform/win32/win32_quit_requests.h"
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
        // Restart Manager closing the program for an update or an installation.
        {WM_ENDSESSION, TRUE, static_cast<LPARAM>(ENDSESSION_CLOSEAPP), QuitEvent::shutdown},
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

// Windows grants 5 s to what ends the session; an interrupt, a break and a close request are ordinary quits.
TEST(QuitKindOf, TheSessionsEndAndAConsolesCloseAgainstTheOtherRequests)
{
    const std::vector<std::pair<QuitEvent, QuitKind>> cases {
        {QuitEvent::console_closed, QuitKind::session_end}, {QuitEvent::logoff, QuitKind::session_end},
        {QuitEvent::shutdown, QuitKind::session_end},       {QuitEvent::interrupt, QuitKind::ordinary},
        {QuitEvent::break_key, QuitKind::ordinary},         {QuitEvent::window_closed, QuitKind::ordinary},
    };
    for (const auto& [event, kind] : cases) {
        EXPECT_EQ(quit_kind_of(event), kind) << static_cast<int>(event);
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

namespace velmora::platform::win32 {
namespace win32_session_end_window_test {

// A program whose shutdown never ends (its sends held by servers that trickle their answers, say): the session's
// end is still answered within the session end's bound, well inside the 5 s Windows grants before it tells the
// user the program holds the session. The kind of the quit is a session's end from the window's agreement on,
// before Qt's windows are told (inside whose WM_ENDSESSION Qt runs the program's quit-time sends).
TEST(SessionEndWindow, NotesTheSessionsEndFromItsAgreementAndAnswersItWithinTheSessionEndsBound)
{
    constexpr UINT WINDOWS_GRANT_MS = 5000;
    const auto received = std::make_shared<Received>();
    const Win32QuitRequests requests(recording(received));
    ASSERT_TRUE(requests.window_active());
    const HWND window = session_windows().front();
    EXPECT_EQ(requests.kind(), QuitKind::ordinary);

    EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, static_cast<LPARAM>(ENDSESSION_CLOSEAPP)), TRUE);
    EXPECT_EQ(requests.kind(), QuitKind::session_end) << "from the agreement on";
    SendMessageW(window, WM_ENDSESSION, FALSE, 0);
    EXPECT_EQ(requests.kind(), QuitKind::ordinary) << "the session goes on";
    EXPECT_TRUE(received->taken().empty());

    EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, static_cast<LPARAM>(ENDSESSION_LOGOFF)), TRUE);
    const auto asked = std::chrono::steady_clock::now();
    DWORD_PTR result = 0;
    EXPECT_NE(SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, static_cast<LPARAM>(ENDSESSION_LOGOFF), SMTO_NORMAL,
                                  WINDOWS_GRANT_MS, &result),
              0)
        << "not answered within Windows' grant";
    EXPECT_GE(std::chrono::steady_clock::now() - asked, SESSION_END_BOUND - std::chrono::milliseconds(100))
        << "answered before its bound, the shutdown never reported";
    EXPECT_EQ(requests.kind(), QuitKind::session_end);
    EXPECT_EQ(received->taken(), std::vector<QuitEvent> {QuitEvent::logoff});
}

// The console's close, logoff and shutdown are session ends too, noted before the request reaches the program,
// and answered within the same bound; an interrupt leaves the quit ordinary.
TEST(Win32QuitRequests, TheConsolesSessionEndsAreNotedAndAnsweredWithinTheSessionEndsBound)
{
    const auto received = std::make_shared<Received>();
    const Win32QuitRequests requests([received](QuitEvent event) { received->add(event); });
    ASSERT_TRUE(requests.console_active());
    EXPECT_TRUE(answer_console_event(CTRL_C_EVENT));
    EXPECT_EQ(requests.kind(), QuitKind::ordinary);
    auto closing = std::async(std::launch::async, [] { return answer_console_event(CTRL_CLOSE_EVENT); });
    ASSERT_EQ(closing.wait_for(std::chrono::milliseconds(5000)), std::future_status::ready)
        << "the console's close held past Windows' 5 s";
    EXPECT_TRUE(closing.get());
    EXPECT_EQ(requests.kind(), QuitKind::session_end);
    EXPECT_EQ(received->taken(), (std::vector<QuitEvent> {QuitEvent::interrupt, QuitEvent::console_closed}));
}

// While it holds the session's end the window gives Windows the reason it shows the user, and removes it once
// the shutdown is done. Wine keeps no reasons (ShutdownBlockReasonQuery is not in its user32, Create a stub): only a
// real workstation shows this one.
TEST(SessionEndWindow, GivesTheReasonItHoldsTheSessionsEndWhileItWaits)
{
    using QueryReason = BOOL(WINAPI*)(HWND, LPWSTR, DWORD*);
    const auto query_reason = reinterpret_cast<QueryReason>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "ShutdownBlockReasonQuery")));
    if (query_reason == nullptr) {
        GTEST_SKIP() << "this system's user32 has no ShutdownBlockReasonQuery (Wine): the reason is not readable";
    }
    const auto received = std::make_shared<Received>();
    const auto done = std::make_shared<ShutdownDone>();
    const SessionEndWindow watcher(recording(received), done, std::chrono::seconds(10));
    const HWND window = session_windows().front();
    auto answer = std::async(std::launch::async, [window] { return SendMessageW(window, WM_ENDSESSION, TRUE, 0); });
    std::wstring reason;
    while (reason.empty() && answer.wait_for(std::chrono::milliseconds(20)) == std::future_status::timeout) {
        std::wstring text(256, L'\0');
        DWORD size = static_cast<DWORD>(text.size());
        if (query_reason(window, text.data(), &size)) {
            reason = text.c_str();
        }
    }
    EXPECT_EQ(reason, SESSION_END_BLOCK_REASON);
    done->report();
    answer.wait();
    DWORD size = 0;
    EXPECT_FALSE(query_reason(window, nullptr, &size)) << "the reason stays once the shutdown is done";
}

} // namespace win32_session_end_window_test
} // namespace velmora::platform::win32
