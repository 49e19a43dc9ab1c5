#pragma once

// Out-of-context WinEvent hooks (SetWinEventHook with WINEVENT_OUTOFCONTEXT on every process and thread,
// UnhookWinEvent) and the message loops that deliver them on the threads that installed them (GetMessageW,
// TranslateMessage, DispatchMessageW; PostThreadMessageW with WM_QUIT ends one). Several loops may share one
// hooks object, one after the other or side by side: each has its own quit, so a quit meant for a loop that is
// ending is never taken by the next one.
// The stand-in of this machine is `DeskWinEventHooks` (platform/desk/desk_win_event_hooks.h), the Windows side
// `win32::Win32WinEventHooks`.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/window_types.h"

namespace velmora::platform {

inline constexpr std::uint32_t WIN_EVENT_SYSTEM_FOREGROUND = 3;
inline constexpr std::uint32_t WIN_EVENT_OBJECT_SHOW = 0x8002;
inline constexpr std::int32_t WIN_OBJID_WINDOW = 0;

using WinEventHookHandle = std::uint64_t;
// One message loop of a hooks object, named before it runs.
using WinEventLoopId = std::uint64_t;
using WinEventCallback = std::function<void(std::uint32_t event, WindowHandle window, std::int32_t id_object)>;

class WinEventHooks {
public:
    virtual ~WinEventHooks() = default;
    // SetWinEventHook(event, event, ...): the hook, or 0 when it could not be installed. Call on the loop's thread.
    virtual WinEventHookHandle set_hook(std::uint32_t event, WinEventCallback callback) = 0;
    // UnhookWinEvent; an unknown hook is ignored. Any thread.
    virtual void unhook(WinEventHookHandle hook) = 0;
    // A new loop, for run_message_loop and post_quit. Any thread.
    virtual WinEventLoopId new_loop() = 0;
    // Runs loop `loop` (once): delivers the hooks' events on the calling thread until that loop's quit.
    virtual void run_message_loop(WinEventLoopId loop) = 0;
    // PostThreadMessageW(the loop's thread, WM_QUIT): loop `loop` ends; a quit posted before it runs ends it at
    // once. A loop that has ended, or that this object did not make, is ignored. Any thread.
    virtual void post_quit(WinEventLoopId loop) = 0;
};

// The system's WinEvent hooks on Windows; the simulated desk's changes raised as WinEvents here.
std::shared_ptr<WinEventHooks> make_win_event_hooks();

} // namespace velmora::platform
