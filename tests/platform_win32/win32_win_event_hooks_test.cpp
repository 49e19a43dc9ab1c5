#include "platform/win32/win32_win_event_hooks.h"

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixture/fixture_layout.h"
#include "fixture_process.h"

namespace velmora::platform::win32 {
namespace win32_win_event_hooks_test {

using namespace std::chrono_literals;
using win32_test::FixtureProcess;

// The events the hooks handed on, each with the window's title read at once on the loop's thread.
class Recorder {
public:
    struct Seen {
        std::uint32_t event;
        std::int32_t id_object;
        std::wstring title;
        std::thread::id thread;
    };

    WinEventCallback callback()
    {
        return [this](std::uint32_t event, WindowHandle window, std::int32_t id_object) {
            std::wstring title(256, L'\0');
            title.resize(static_cast<std::size_t>(
                GetWindowTextW(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)), title.data(), 256)));
            const std::lock_guard lock(mutex_);
            seen_.push_back({event, id_object, title, std::this_thread::get_id()});
            changed_.notify_all();
        };
    }

    std::optional<Seen> wait_for(std::uint32_t event, const std::wstring& title)
    {
        std::unique_lock lock(mutex_);
        std::optional<Seen> found;
        changed_.wait_for(lock, 15s, [&] {
            const auto it = std::find_if(seen_.begin(), seen_.end(),
                                         [&](const Seen& seen) { return seen.event == event && seen.title == title; });
            if (it != seen_.end()) {
                found = *it;
            }
            return found.has_value();
        });
        return found;
    }

    std::size_t count()
    {
        const std::lock_guard lock(mutex_);
        return seen_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Seen> seen_;
};

TEST(Win32WinEventHooks, DeliverAnotherProgramsDialogShownAndBroughtToTheFrontOnTheLoopsThreadUntilRemoved)
{
    Win32WinEventHooks hooks;
    Recorder recorder;
    std::promise<std::vector<WinEventHookHandle>> installed;
    std::thread::id loop_thread;
    const WinEventLoopId loop_id = hooks.new_loop();
    std::thread loop([&] {
        loop_thread = std::this_thread::get_id();
        installed.set_value({hooks.set_hook(EVENT_SYSTEM_FOREGROUND, recorder.callback()),
                             hooks.set_hook(EVENT_OBJECT_SHOW, recorder.callback())});
        hooks.run_message_loop(loop_id);
    });
    const auto handles = installed.get_future().get();
    ASSERT_EQ(handles.size(), 2U);
    EXPECT_NE(handles[0], 0U);
    EXPECT_NE(handles[1], 0U);
    {
        const FixtureProcess fixture({L"--dialog", L"--announce"});
        const auto shown = recorder.wait_for(EVENT_OBJECT_SHOW, fixture::DIALOG_TITLE);
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->id_object, OBJID_WINDOW);
        EXPECT_EQ(shown->thread, loop_thread);
        EXPECT_TRUE(recorder.wait_for(EVENT_SYSTEM_FOREGROUND, fixture::DIALOG_TITLE).has_value());
    }

    // Removed from this thread, as the scan session does when it stops: nothing is delivered any more.
    for (const WinEventHookHandle handle : handles) {
        hooks.unhook(handle);
    }
    hooks.unhook(handles[0]);
    hooks.unhook(12345);
    const std::size_t seen = recorder.count();
    {
        const FixtureProcess after_unhook({L"--scan", L"--announce"});
    }
    EXPECT_EQ(recorder.count(), seen) << "no event once unhooked";

    const auto before = std::chrono::steady_clock::now();
    hooks.post_quit(loop_id);
    loop.join();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
}

// A capture switched off and on again at once: the first loop's quit is posted before that loop runs, while the
// next loop on the same hooks starts. Each loop ends on its own quit only.
TEST(Win32WinEventHooks, AQuitPostedBeforeALoopRunsEndsThatLoopAloneAtOnce)
{
    Win32WinEventHooks hooks;
    EXPECT_EQ(hooks.set_hook(EVENT_OBJECT_SHOW, {}), 0U) << "no hook without a callback";
    const WinEventLoopId old_loop = hooks.new_loop();
    const WinEventLoopId new_loop = hooks.new_loop();
    hooks.post_quit(old_loop);

    // The next loop delivers until its own quit: an event raised by this program reaches it.
    Recorder recorder;
    std::promise<WinEventHookHandle> installed;
    std::thread loop([&] {
        installed.set_value(hooks.set_hook(EVENT_OBJECT_SHOW, recorder.callback()));
        hooks.run_message_loop(new_loop);
    });
    EXPECT_NE(installed.get_future().get(), 0U);
    NotifyWinEvent(EVENT_OBJECT_SHOW, GetDesktopWindow(), OBJID_WINDOW, CHILDID_SELF);
    wchar_t desktop_title[64] {};
    GetWindowTextW(GetDesktopWindow(), desktop_title, 64);
    EXPECT_TRUE(recorder.wait_for(EVENT_OBJECT_SHOW, desktop_title).has_value()) << "the new loop took the old quit";

    // The old loop, when it comes to run, finds its quit waiting.
    std::thread([&] { hooks.run_message_loop(old_loop); }).join();
    hooks.post_quit(new_loop);
    loop.join();
    // Ended loops are forgotten: a late quit is ignored.
    hooks.post_quit(old_loop);
    hooks.post_quit(new_loop);
}

} // namespace win32_win_event_hooks_test
} // namespace velmora::platform::win32
