#pragma once

// The session's windows and their texts through user32: EnumWindows, EnumChildWindows, GetWindowTextW,
// GetClassNameW, GetDlgCtrlID, IsWindowVisible, GetWindowRect, GetWindowThreadProcessId, and
// SendMessageTimeoutW (WM_GETTEXTLENGTH, WM_GETTEXT, WM_NULL) under SMTO_ABORTIFHUNG, so that a hung window
// costs at most the time-out given.

#include "platform/windows.h"

namespace velmora::platform::win32 {

class Win32WindowSystem final : public WindowSystem {
public:
    std::vector<TopLevelWindow> top_level_windows() const override;
    std::vector<ChildWindow> descendants(WindowHandle handle) const override;
    WindowText text(WindowHandle handle, std::chrono::milliseconds timeout) const override;
    bool exists(WindowHandle handle) const override;
    std::optional<std::chrono::duration<double>> ping(WindowHandle handle,
                                                      std::chrono::milliseconds timeout) const override;
};

} // namespace velmora::platform::win32
