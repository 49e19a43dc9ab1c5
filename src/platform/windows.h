#pragma once

// Access to the session's windows and the texts of their controls (EnumWindows, EnumChildWindows,
// GetWindowText, GetClassName, GetDlgCtrlID, IsWindowVisible, GetWindowRect, GetWindowThreadProcessId,
// SendMessageTimeoutW with SMTO_ABORTIFHUNG), and its stand-in backed by the simulated desk.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_types.h"

namespace velmora::platform {

struct TopLevelWindow {
    WindowHandle handle = 0;
    std::string title{};
    std::string class_name{};
    ProcessId pid = 0;
    ScreenRect rect{};
    bool visible = true;
};

struct ChildWindow {
    WindowHandle handle = 0;
    int control_id = 0;
    std::string class_name{};
    bool visible = true;
};

// The answer to a text read: the text, a control that does not give its text (other rights, a hung window,
// a time-out), or a window that no longer exists.
struct WindowText {
    enum class Status { Ok, Unreadable, Gone };

    Status status = Status::Gone;
    std::string text{};

    static WindowText ok(std::string text) { return {Status::Ok, std::move(text)}; }
    static WindowText unreadable() { return {Status::Unreadable, {}}; }
    static WindowText gone() { return {Status::Gone, {}}; }

    bool is_ok() const { return status == Status::Ok; }
    bool operator==(const WindowText&) const = default;
};

// Every call is safe from any thread. Nothing throws: a failed enumeration gives what was gathered.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Top-level windows, visible or not, in z-order (topmost first).
    virtual std::vector<TopLevelWindow> top_level_windows() const = 0;

    // All descendants of a window or control, depth-first (the order of EnumChildWindows); empty when the
    // handle is gone.
    virtual std::vector<ChildWindow> descendants(WindowHandle handle) const = 0;

    // The title of a top-level window or the text of a control, waiting at most `timeout` for the owner's
    // answer. Line breaks are kept as the control holds them.
    virtual WindowText text(WindowHandle handle, std::chrono::milliseconds timeout) const = 0;

    // Whether the handle still names a window or control.
    virtual bool exists(WindowHandle handle) const = 0;

    // Time the window's thread took to process an empty message, or nothing when it did not answer within
    // `timeout` (hung, or gone).
    virtual std::optional<std::chrono::duration<double>> ping(WindowHandle handle,
                                                              std::chrono::milliseconds timeout) const = 0;
};

// The session's windows: the system's on Windows, the simulated desk's here.
std::shared_ptr<const WindowSystem> make_window_system();

} // namespace velmora::platform
