#pragma once
// A clean quit asked from outside the program: the service manager's or the session's end (SIGTERM, SIGINT,
// SIGHUP here; on Windows the console's events and the session's end, win32/win32_quit_requests.h). The request
// arrives on the GUI thread through the event loop, never inside the signal handler, so the program quits its
// event loop and runs its shutdown in order.
#include <functional>
#include <memory>

#include "platform/quit_kind.h"

namespace velmora::platform {

// Watches for quit requests while it exists; one per process. Create on the GUI thread after the Qt
// application object. `on_quit` runs on the GUI thread, once per request, from inside a running event loop.
class QuitRequestWatcher {
public:
    explicit QuitRequestWatcher(std::function<void()> on_quit);
    // Puts the default handlers back.
    ~QuitRequestWatcher();
    QuitRequestWatcher(const QuitRequestWatcher&) = delete;
    QuitRequestWatcher& operator=(const QuitRequestWatcher&) = delete;

    // False when the requests could not be watched (the program then quits only through its own means).
    bool active() const;

    // The program's shutdown has run: a request after which the system ends the process (on Windows a logoff,
    // a shutdown, a console's close) was answered only now, or after the quit's bound. Call on the GUI thread
    // once the shutdown steps and their last line are written. Here a signal's handler holds nothing up, so
    // nothing waits for it.
    void shutdown_done() const;

    // The kind of the quit asked from outside, for the quit-time work to fit in its time: on Windows a session's
    // end from the moment the program agreed to it (before Qt's windows are told, inside whose WM_ENDSESSION Qt
    // emits aboutToQuit), ordinary otherwise and always here (a signal's handler holds nothing up). Any thread.
    QuitKind kind() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace velmora::platform
