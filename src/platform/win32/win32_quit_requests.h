#pragma once

// The quit requests that reach the program from outside on Windows: the console's Ctrl-C, Ctrl-Break and close
// events, the end of the session (logoff, shutdown) and a request to close the program. The console's events come
// through a handler the system calls on a thread of its own; the session's end and the close request come to a
// hidden window on a thread of the watcher's (win32_session_end_window.h). The receiver is called there, and the
// program's side hands the request to its event loop (never runs the shutdown inside the call). The system ends
// the process as soon as the handler of a logoff, a shutdown or a console's close returns: those wait, within the
// session end's bound (SESSION_END_BOUND, inside the 5 s Windows grants), until the program reports its shutdown
// done. Both note a session's end as the kind of the quit, which the program reads to fit its quit-time work in.

#include <chrono>
#include <memory>

#include "platform/win32/quit_event.h"
#include "platform/win32/win32_session_end_window.h"

namespace velmora::platform::win32 {

// The console's handler as the system calls it, on a thread of its own: hands the event to the installed
// watcher's receiver and, for a console's close, a logoff or a shutdown, then waits for its `done` within its
// `end_wait`. False for an event it does not take, or when no watcher is installed.
bool answer_console_event(unsigned long control);

// The console's events, for a program that has a console.
class ConsoleQuitRequests {
public:
    // Installs the handler. `on_request` must return quickly; what it throws is swallowed. After a request
    // that the system answers by ending the process, the handler waits for `done` (at once without it), at most
    // `end_wait`. A console's close, a logoff and a shutdown are noted in `kind_seen` (when given) before the
    // request is handed over.
    explicit ConsoleQuitRequests(QuitReceiver on_request, std::shared_ptr<const ShutdownDone> done = {},
                                 std::chrono::milliseconds end_wait = SESSION_END_BOUND,
                                 std::shared_ptr<QuitKindSeen> kind_seen = {});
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
// receiver, one call at a time. One per process (a second one gets no console events). A logoff, a shutdown or
// a console's close is answered once `shutdown_done` is called, or after `end_wait`.
class Win32QuitRequests {
public:
    explicit Win32QuitRequests(QuitReceiver on_request, std::chrono::milliseconds end_wait = SESSION_END_BOUND);
    // The program's shutdown has run: what waits for it answers the system. Called also by the destructor.
    ~Win32QuitRequests();
    Win32QuitRequests(const Win32QuitRequests&) = delete;
    Win32QuitRequests& operator=(const Win32QuitRequests&) = delete;

    bool console_active() const { return console_.active(); }
    bool window_active() const { return window_.active(); }
    // False when neither way is watched (the program then quits only through its own means).
    bool active() const { return console_active() || window_active(); }

    void shutdown_done() const { done_->report(); }
    // A session's end once the session window has agreed to it or either way was told of it; ordinary otherwise.
    QuitKind kind() const { return kind_seen_->kind(); }

private:
    std::shared_ptr<ShutdownDone> done_;
    std::shared_ptr<QuitKindSeen> kind_seen_;
    QuitReceiver receiver_;
    ConsoleQuitRequests console_;
    SessionEndWindow window_;
};

} // namespace velmora::platform::win32
