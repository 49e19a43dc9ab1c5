#pragma once

// The quit requests that reach the program from outside on Windows: the console's Ctrl-C, Ctrl-Break and close
// events, the end of the session (logoff, shutdown) and a request to close the program. The console's events come
// through a handler the system calls on a thread of its own; the session's end and the close request come to a
// hidden window on a thread of the watcher's (win32_session_end_window.h). The receiver is called there, and the
// program's side hands the request to its event loop (never runs the shutdown inside the call).

#include <memory>

#include "platform/win32/quit_event.h"
#include "platform/win32/win32_session_end_window.h"

namespace velmora::platform::win32 {

// The console's events, for a program that has a console.
class ConsoleQuitRequests {
public:
    // Installs the handler. `on_request` must return quickly; what it throws is swallowed.
    explicit ConsoleQuitRequests(QuitReceiver on_request);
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

// What the program creates: both the console's handler and the session's window, handing every request to one
// receiver, one call at a time. One per process (a second one gets no console events).
class Win32QuitRequests {
public:
    explicit Win32QuitRequests(QuitReceiver on_request);
    Win32QuitRequests(const Win32QuitRequests&) = delete;
    Win32QuitRequests& operator=(const Win32QuitRequests&) = delete;

    bool console_active() const { return console_.active(); }
    bool window_active() const { return window_.active(); }
    // False when neither way is watched (the program then quits only through its own means).
    bool active() const { return console_active() || window_active(); }

private:
    QuitReceiver receiver_;
    ConsoleQuitRequests console_;
    SessionEndWindow window_;
};

} // namespace velmora::platform::win32
