#pragma once

// Out-of-context WinEvent hooks (SetWinEventHook with WINEVENT_OUTOFCONTEXT on every process and thread,
// UnhookWinEvent) and the message loop that delivers them on the thread that installed them (GetMessageW,
// TranslateMessage, DispatchMessageW; PostThreadMessageW with WM_QUIT ends it).
// The stand-in of this machine is `DeskWinEventHooks` (platform/desk/desk_win_event_hooks.h), the Windows side
// `win32::Win32WinEventHooks`.

#include <cstdint>
#include <functional>

#include "platform/window_types.h"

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

} // namespace velmora::platform
