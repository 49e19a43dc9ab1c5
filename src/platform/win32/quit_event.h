#pragma once

// The quit requests that reach the program from outside on Windows, the receiver they are handed to, and the
// report that the program's shutdown has run.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace velmora::platform::win32 {

enum class QuitEvent { interrupt, break_key, console_closed, logoff, shutdown, window_closed };

// Called on a thread of the system's or of the watcher's, never the program's; it must return quickly and hand
// the request over (never run the shutdown itself). What it throws is swallowed.
using QuitReceiver = std::function<void(QuitEvent)>;

// The program's quit ends within this, its quit-time sends and its shutdown steps included, whatever the servers
// do: the longest a request after which the system ends the process waits for the shutdown.
inline constexpr std::chrono::seconds QUIT_BOUND {40};

// Once reported, stays reported: the program's shutdown has run (or the program no longer waits for one). The
// system ends the process as soon as the handler of a logoff, a shutdown or a console's close returns, so those
// handlers hand the request over, then wait for this report, within their bound.
class ShutdownDone {
public:
    void report();
    // True once reported, at once or within `bound`.
    bool wait_for(std::chrono::milliseconds bound) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable reported_;
    bool done_ = false;
};

} // namespace velmora::platform::win32
