#pragma once

// The quit requests that reach the program from outside on Windows, and the receiver they are handed to.

#include <functional>

namespace velmora::platform::win32 {

enum class QuitEvent { interrupt, break_key, console_closed, logoff, shutdown, window_closed };

// Called on a thread of the system's or of the watcher's, never the program's; it must return quickly and hand
// the request over (never run the shutdown itself). What it throws is swallowed.
using QuitReceiver = std::function<void(QuitEvent)>;

} // namespace velmora::platform::win32
