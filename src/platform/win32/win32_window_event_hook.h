#pragma once

// The window event hook through user32: both hooks installed from a thread of their own that pumps its
// messages (the out-of-context callbacks arrive there), removed by that thread once WM_QUIT ends its loop.

#include <memory>
#include <thread>

#include "platform/window_event_hook.h"

namespace velmora::platform::win32 {

class Win32WindowEventHook final : public WindowEventHook {
public:
    Win32WindowEventHook() = default;
    ~Win32WindowEventHook() override;
    Win32WindowEventHook(const Win32WindowEventHook&) = delete;
    Win32WindowEventHook& operator=(const Win32WindowEventHook&) = delete;

    bool start(WindowEventCallback callback) override;
    bool stop(std::chrono::milliseconds bound) override;

    // What the hook's thread shares with its owner.
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

} // namespace velmora::platform::win32
