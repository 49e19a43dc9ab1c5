#pragma once

// The quit requests that reach the program from outside on Windows: the console's Ctrl-C, Ctrl-Break and close
// events, and the end of the session (logoff, shutdown). The system calls the handler on a thread of its own;
// `on_request` is called there, and the program's side hands the request to its event loop (never runs the
// shutdown inside the handler).

#include <cstdint>
#include <functional>
#include <memory>

namespace velmora::platform::win32 {

enum class QuitEvent { interrupt, break_key, console_closed, logoff, shutdown };

class ConsoleQuitRequests {
public:
    // Installs the handler. `on_request` must return quickly; what it throws is swallowed.
    explicit ConsoleQuitRequests(std::function<void(QuitEvent)> on_request);
    // Removes the handler; a request being handled completes first.
    ~ConsoleQuitRequests();
    ConsoleQuitRequests(const ConsoleQuitRequests&) = delete;
    ConsoleQuitRequests& operator=(const ConsoleQuitRequests&) = delete;

    // False when the handler could not be installed (one watcher per process).
    bool active() const;

    struct Receiver;

private:
    std::shared_ptr<Receiver> receiver_;
    bool active_ = false;
};

} // namespace velmora::platform::win32
