#pragma once

// Whether a scan session of RarAzuvuv's scan dialog is open: each time a window of class "#32770" whose title
// contains "Numérisation" (case ignored, accents significant) and whose process is "WPHARMA.EXE" is shown or
// brought to the foreground, a session opens for 120 s and allows one capture. The sightings come from
// out-of-context WinEvent hooks on a thread of their own ("scan-session-hook"), which holds the tracker by
// shared ownership; a stop that comes while that thread is still starting makes it unhook itself. Trackers may
// share one hooks object (a capture stopped and started again): each ends its own message loop only.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "platform/processes.h"
#include "platform/win_event_hook.h"
#include "platform/windows.h"

namespace velmora::trevalix {

struct ScanSessionOptions {
    std::string process_name = "WPHARMA.EXE";
    std::string title_substring = "Numérisation";
    std::string window_class = "#32770";
    double window_ttl = 120.0;
    std::shared_ptr<platform::WinEventHooks> hooks{};
    std::shared_ptr<const platform::WindowSystem> windows{};
    std::shared_ptr<const platform::ProcessList> processes{};
    // Monotonic clock of the sightings; the system clock when empty.
    std::shared_ptr<const core::Clock> clock{};
};

class ScanSessionTracker : public std::enable_shared_from_this<ScanSessionTracker> {
public:
    static std::shared_ptr<ScanSessionTracker> create(ScanSessionOptions options);

    // Starts the hook thread unless it runs; returns before the hooks are installed.
    void start();
    // Removes the hooks and ends the hook thread's loop; returns at once. Any number of times.
    void stop();

    void note_scan_window(std::optional<double> ts = std::nullopt);
    bool session_active() const;
    // Marks the session's capture as taken; false when it already was.
    bool consume();

    // The hooks' callback: a sighting when the window is RarAzuvuv's scan dialog.
    void on_event(std::uint32_t event, platform::WindowHandle window, std::int32_t id_object);
    bool window_matches(platform::WindowHandle window) const;

private:
    explicit ScanSessionTracker(ScanSessionOptions options);
    void run();
    bool owner_is_rarazuvuv(platform::ProcessId pid) const;

    const std::string process_name_;
    const std::string title_substring_;
    const std::string window_class_;
    const double window_ttl_;
    const std::shared_ptr<platform::WinEventHooks> hooks_;
    const std::shared_ptr<const platform::WindowSystem> windows_;
    const std::shared_ptr<const platform::ProcessList> processes_;
    const std::shared_ptr<const core::Clock> clock_;

    mutable std::mutex session_mutex_;
    std::optional<double> last_seen_;
    bool consumed_ = false;

    std::mutex lifecycle_mutex_;
    std::atomic<bool> running_{false};
    bool stop_requested_ = false;
    std::vector<platform::WinEventHookHandle> installed_;
    // This tracker's own message loop, once its hooks are installed: its quit reaches it alone.
    std::optional<platform::WinEventLoopId> loop_;
};

} // namespace velmora::trevalix
