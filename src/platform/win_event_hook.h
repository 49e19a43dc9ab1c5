#pragma once

// Out-of-context WinEvent hooks (SetWinEventHook with WINEVENT_OUTOFCONTEXT on every process and thread,
// UnhookWinEvent) and the message loop that delivers them on the thread that installed them (GetMessageW,
// TranslateMessage, DispatchMessageW; PostThreadMessageW with WM_QUIT ends it).
//
// Stand-in on this machine: the loop reads the simulated desk every POLL interval and raises
// EVENT_OBJECT_SHOW for each top-level window that became visible and EVENT_SYSTEM_FOREGROUND when the topmost
// visible window changed, both with OBJID_WINDOW; `fire` delivers any event a test chooses, on the loop's thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/desk.h"

namespace velmora::platform {

inline constexpr std::uint32_t EVENT_SYSTEM_FOREGROUND = 3;
inline constexpr std::uint32_t EVENT_OBJECT_SHOW = 0x8002;
inline constexpr std::int32_t OBJID_WINDOW = 0;

using WinEventHookHandle = std::uint64_t;
using WinEventCallback = std::function<void(std::uint32_t event, WindowHandle window, std::int32_t id_object)>;

class WinEventHooks {
public:
    virtual ~WinEventHooks() = default;
    // SetWinEventHook(event, event, ...): the hook, or 0 when it could not be installed. Call on the loop's thread.
    virtual WinEventHookHandle set_hook(std::uint32_t event, WinEventCallback callback) = 0;
    // UnhookWinEvent; an unknown hook is ignored. Any thread.
    virtual void unhook(WinEventHookHandle hook) = 0;
    // The message loop: delivers the hooks' events on the calling thread until post_quit.
    virtual void run_message_loop() = 0;
    // PostThreadMessageW(loop thread, WM_QUIT): the loop ends; a quit posted before the loop runs ends it at once
    // (the quit is taken by the loop it ends).
    virtual void post_quit() = 0;
};

class DeskWinEventHooks final : public WinEventHooks {
public:
    static constexpr std::chrono::milliseconds POLL{50};

    explicit DeskWinEventHooks(std::shared_ptr<const DeskSource> source);

    WinEventHookHandle set_hook(std::uint32_t event, WinEventCallback callback) override;
    void unhook(WinEventHookHandle hook) override;
    void run_message_loop() override;
    void post_quit() override;

    // Queues one event for the hooks of that event; delivered on the loop's thread.
    void fire(std::uint32_t event, WindowHandle window, std::int32_t id_object = OBJID_WINDOW);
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
    bool quit_ = false;
    bool refuse_ = false;
    bool read_once_ = false;
    std::set<WindowHandle> visible_;
    WindowHandle foreground_ = 0;
};

} // namespace velmora::platform
