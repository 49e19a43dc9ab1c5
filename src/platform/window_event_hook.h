#pragma once

// The out-of-context event hook on the session's windows: a window brought to the foreground or shown, in any
// process of the desktop (SetWinEventHook on EVENT_SYSTEM_FOREGROUND and EVENT_OBJECT_SHOW with
// WINEVENT_OUTOFCONTEXT, delivered to a message loop on the hook's own thread, stopped by posting WM_QUIT).

#include <chrono>
#include <functional>

#include "platform/window_types.h"

namespace velmora::platform {

struct WindowEvent {
    enum class Kind { foreground, shown };

    Kind kind = Kind::shown;
    // The window itself (events of a window's parts, such as its caret or cursor, are not handed on).
    WindowHandle window = 0;

    bool operator==(const WindowEvent&) const = default;
};

// The callback runs on the hook's thread, one event at a time; what it throws is swallowed.
using WindowEventCallback = std::function<void(const WindowEvent&)>;

// One hook at a time per object. start and stop belong to one thread; nothing throws.
class WindowEventHook {
public:
    virtual ~WindowEventHook() = default;

    // Starts the hook's thread and installs the hooks; true once at least one hook is in place. False when the
    // thread or both hooks failed, or a hook already runs.
    virtual bool start(WindowEventCallback callback) = 0;

    // Asks the hook's thread to end and waits at most `bound` for it: after a true answer no callback runs any
    // more. False when the thread did not end within the bound (it then ends on its own, owning what it uses).
    virtual bool stop(std::chrono::milliseconds bound) = 0;
};

} // namespace velmora::platform
