#pragma once

// WinEvent hooks through user32. A hook is installed on the thread that calls set_hook and its events arrive
// there while that thread runs the message loop; unhook from another thread stops the deliveries at once and
// has the loop's thread remove the hook (UnhookWinEvent belongs to the thread that set it). Each loop's quit
// goes to its own thread, or waits for that loop when it has not started.
// Include this header before <windows.h>: the interface names the event constants as Windows does.

#include <memory>

#include "platform/win_event_hook.h"

namespace velmora::platform::win32 {

class Win32WinEventHooks final : public WinEventHooks {
public:
    Win32WinEventHooks();
    ~Win32WinEventHooks() override;
    Win32WinEventHooks(const Win32WinEventHooks&) = delete;
    Win32WinEventHooks& operator=(const Win32WinEventHooks&) = delete;

    WinEventHookHandle set_hook(std::uint32_t event, WinEventCallback callback) override;
    void unhook(WinEventHookHandle hook) override;
    WinEventLoopId new_loop() override;
    void run_message_loop(WinEventLoopId loop) override;
    void post_quit(WinEventLoopId loop) override;

    // The hooks and the loop's state, shared with the WinEvent procedure.
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace velmora::platform::win32
