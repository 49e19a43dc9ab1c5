#pragma once

// The WinEvent hooks of the simulated desk: the loop reads the desk every POLL interval and raises
// EVENT_OBJECT_SHOW for each top-level window that became visible and EVENT_SYSTEM_FOREGROUND when the topmost
// visible window changed, both with OBJID_WINDOW; `fire` delivers any event a test chooses, on the loop's thread.
// Each loop ends on its own quit; the events go to whichever loop runs (one at a time in the program).

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/desk/desk.h"
#include "platform/win_event_hook.h"

namespace velmora::platform {

class DeskWinEventHooks final : public WinEventHooks {
public:
    static constexpr std::chrono::milliseconds POLL {50};

    explicit DeskWinEventHooks(std::shared_ptr<const DeskSource> source);

    WinEventHookHandle set_hook(std::uint32_t event, WinEventCallback callback) override;
    void unhook(WinEventHookHandle hook) override;
    WinEventLoopId new_loop() override;
    void run_message_loop(WinEventLoopId loop) override;
    void post_quit(WinEventLoopId loop) override;

    // Queues one event for the hooks of that event; delivered on the loop's thread.
    void fire(std::uint32_t event, WindowHandle window, std::int32_t id_object = WIN_OBJID_WINDOW);
    // Refuses the next set_hook calls (a system that gives no hook).
    void refuse_hooks(bool refuse);

private:
    struct Pending {
        std::uint32_t event;
        WindowHandle window;
        std::int32_t id_object;
    };
    void read_desk();

    const std::shared_ptr<const DeskSource> source_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<WinEventHookHandle, std::pair<std::uint32_t, WinEventCallback>> hooks_;
    WinEventHookHandle next_hook_ = 1;
    std::deque<Pending> pending_;
    // The loops made and not ended, each with whether its quit was posted.
    std::map<WinEventLoopId, bool> loops_;
    WinEventLoopId next_loop_ = 1;
    bool refuse_ = false;
    bool read_once_ = false;
    std::set<WindowHandle> visible_;
    WindowHandle foreground_ = 0;
};

} // namespace velmora::platform
