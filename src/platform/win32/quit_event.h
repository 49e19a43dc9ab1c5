#pragma once

// The quit requests that reach the program from outside on Windows, the receiver they are handed to, the kind of
// the quit the system asked, and the report that the program's shutdown has run.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/quit_kind.h"

namespace velmora::platform::win32 {

enum class QuitEvent { interrupt, break_key, console_closed, logoff, shutdown, window_closed };

// Called on a thread of the system's or of the watcher's, never the program's; it must return quickly and hand
// the request over (never run the shutdown itself). What it throws is swallowed.
using QuitReceiver = std::function<void(QuitEvent)>;

// A console's close, a logoff and a shutdown end the session (the system ends the process once they are
// answered, within its 5 s); an interrupt, a break and a close request are ordinary quits.
constexpr QuitKind quit_kind_of(QuitEvent event)
{
    switch (event) {
    case QuitEvent::console_closed:
    case QuitEvent::logoff:
    case QuitEvent::shutdown:
        return QuitKind::session_end;
    case QuitEvent::interrupt:
    case QuitEvent::break_key:
    case QuitEvent::window_closed:
        break;
    }
    return QuitKind::ordinary;
}

// The kind of the quit the system has asked: a session's end from the moment the program agrees to it
// (WM_QUERYENDSESSION, before any window is told the session ends) or is told of it, ordinary again when the
// session goes on. Qt runs the program's quit-time work inside its own windows' WM_ENDSESSION, possibly before
// the session window has had its own: the agreement is what tells it in time. Thread-safe.
class QuitKindSeen {
public:
    void note(QuitKind kind) { kind_.store(kind); }
    QuitKind kind() const { return kind_.load(); }

private:
    std::atomic<QuitKind> kind_ {QuitKind::ordinary};
};

// Once reported, stays reported: the program's shutdown has run (or the program no longer waits for one). The
// system ends the process as soon as the handler of a logoff, a shutdown or a console's close returns, so those
// handlers hand the request over, then wait for this report, within the session end's bound.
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
