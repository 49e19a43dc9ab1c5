#include "platform/win32/win32_quit_requests.h"

#include <mutex>
#include <optional>
#include <utility>

#include <windows.h>

namespace velmora::platform::win32 {

struct ConsoleQuitRequests::Receiver {
    QuitReceiver on_request;
    std::shared_ptr<const ShutdownDone> done;
    std::chrono::milliseconds end_wait;
    std::shared_ptr<QuitKindSeen> kind_seen;
};

namespace {

// A console control handler carries no context of its own: the one receiver of the process is kept here,
// behind its lock.
struct Installed {
    std::mutex mutex;
    std::shared_ptr<ConsoleQuitRequests::Receiver> receiver;
};

Installed& installed()
{
    static Installed one;
    return one;
}

std::optional<QuitEvent> event_of(DWORD control)
{
    switch (control) {
    case CTRL_C_EVENT:
        return QuitEvent::interrupt;
    case CTRL_BREAK_EVENT:
        return QuitEvent::break_key;
    case CTRL_CLOSE_EVENT:
        return QuitEvent::console_closed;
    case CTRL_LOGOFF_EVENT:
        return QuitEvent::logoff;
    case CTRL_SHUTDOWN_EVENT:
        return QuitEvent::shutdown;
    default:
        return std::nullopt;
    }
}

// The system ends the process once the handler of these returns.
bool ends_the_process(QuitEvent event)
{
    return event == QuitEvent::console_closed || event == QuitEvent::logoff || event == QuitEvent::shutdown;
}

BOOL WINAPI on_control(DWORD control)
{
    return answer_console_event(control) ? TRUE : FALSE;
}
// The receiver called by one source at a time: the console's thread and the window's may both have a request.
QuitReceiver one_at_a_time(QuitReceiver on_request)
{
    if (!on_request) {
        return {};
    }
    struct Serialized {
        std::mutex mutex;
        QuitReceiver on_request;
    };
    auto serialized = std::make_shared<Serialized>();
    serialized->on_request = std::move(on_request);
    return [serialized](QuitEvent event) {
        const std::lock_guard lock(serialized->mutex);
        serialized->on_request(event);
    };
}

} // namespace

bool answer_console_event(unsigned long control)
{
    const auto event = event_of(control);
    if (!event) {
        return false;
    }
    std::shared_ptr<const ShutdownDone> done;
    std::chrono::milliseconds end_wait {};
    {
        const std::lock_guard lock(installed().mutex);
        if (!installed().receiver) {
            return false;
        }
        // Noted before the request is handed over: the program reads it as its quit starts.
        if (installed().receiver->kind_seen && quit_kind_of(*event) == QuitKind::session_end) {
            installed().receiver->kind_seen->note(QuitKind::session_end);
        }
        try {
            installed().receiver->on_request(*event);
        } catch (...) {
            // Nothing leaves a system callback.
        }
        done = installed().receiver->done;
        end_wait = installed().receiver->end_wait;
    }
    // Outside the lock, which the watcher's removal takes.
    if (done && ends_the_process(*event)) {
        static_cast<void>(done->wait_for(end_wait));
    }
    return true;
}

ConsoleQuitRequests::ConsoleQuitRequests(QuitReceiver on_request, std::shared_ptr<const ShutdownDone> done,
                                         std::chrono::milliseconds end_wait, std::shared_ptr<QuitKindSeen> kind_seen)
    : receiver_(
        std::make_shared<Receiver>(Receiver {std::move(on_request), std::move(done), end_wait, std::move(kind_seen)}))
{
    const std::lock_guard lock(installed().mutex);
    if (installed().receiver || !receiver_->on_request) {
        return;
    }
    if (SetConsoleCtrlHandler(on_control, TRUE)) {
        installed().receiver = receiver_;
        active_ = true;
    }
}

ConsoleQuitRequests::~ConsoleQuitRequests()
{
    if (!active_) {
        return;
    }
    SetConsoleCtrlHandler(on_control, FALSE);
    const std::lock_guard lock(installed().mutex);
    installed().receiver.reset();
}

bool ConsoleQuitRequests::active() const
{
    return active_;
}

Win32QuitRequests::Win32QuitRequests(QuitReceiver on_request, std::chrono::milliseconds end_wait)
    : done_(std::make_shared<ShutdownDone>()), kind_seen_(std::make_shared<QuitKindSeen>()),
      receiver_(one_at_a_time(std::move(on_request))), console_(receiver_, done_, end_wait, kind_seen_),
      window_(receiver_, done_, end_wait, std::chrono::seconds(5), kind_seen_)
{ }

// Before the window and the handler go: neither is left waiting for a program that is ending.
Win32QuitRequests::~Win32QuitRequests()
{
    done_->report();
}

} // namespace velmora::platform::win32
