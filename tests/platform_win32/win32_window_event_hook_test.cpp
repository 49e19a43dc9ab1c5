#include "platform/win32/win32_window_event_hook.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "fixture/fixture_layout.h"
#include "fixture_process.h"

namespace velmora::platform::win32 {
namespace win32_window_event_hook_test {

using namespace std::chrono_literals;
using win32_test::FixtureProcess;

// The events the hook handed on, each with the window's title read at once on the hook's thread.
class Recorder {
public:
    WindowEventCallback callback()
    {
        return [this](const WindowEvent& event) {
            std::wstring title(256, L'\0');
            title.resize(static_cast<std::size_t>(GetWindowTextW(
                reinterpret_cast<HWND>(static_cast<std::uintptr_t>(event.window)), title.data(), 256)));
            const std::lock_guard lock(mutex_);
            seen_.push_back({event, title});
            changed_.notify_all();
        };
    }

    bool wait_for(WindowEvent::Kind kind, const std::wstring& title)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 15s, [&] {
            return std::any_of(seen_.begin(), seen_.end(), [&](const Seen& seen) {
                return seen.event.kind == kind && seen.title == title;
            });
        });
    }

    std::size_t count()
    {
        const std::lock_guard lock(mutex_);
        return seen_.size();
    }

private:
    struct Seen {
        WindowEvent event;
        std::wstring title;
    };
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Seen> seen_;
};

TEST(Win32WindowEventHook, SeesAnotherProgramsDialogShownAndBroughtToTheFrontUntilStopped)
{
    Recorder recorder;
    Win32WindowEventHook hook;
    ASSERT_TRUE(hook.start(recorder.callback()));
    EXPECT_FALSE(hook.start(recorder.callback())) << "one hook at a time";
    {
        const FixtureProcess fixture({L"--dialog", L"--announce"});
        EXPECT_TRUE(recorder.wait_for(WindowEvent::Kind::shown, fixture::DIALOG_TITLE));
        EXPECT_TRUE(recorder.wait_for(WindowEvent::Kind::foreground, fixture::DIALOG_TITLE));
    }
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(hook.stop(5s));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);

    const std::size_t seen = recorder.count();
    {
        const FixtureProcess after_stop({L"--scan", L"--announce"});
    }
    EXPECT_EQ(recorder.count(), seen) << "no event once stopped";
    EXPECT_TRUE(hook.start(recorder.callback())) << "a stopped hook starts again";
}

} // namespace win32_window_event_hook_test
} // namespace velmora::platform::win32
