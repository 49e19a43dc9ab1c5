#include "platform/win32/win32_quit_requests.h"

#include <mutex>
#include <optional>

#include <windows.h>

namespace velmora::platform::win32 {

struct ConsoleQuitRequests::Receiver {
    std::function<void(QuitEvent)> on_request;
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

BOOL WINAPI on_control(DWORD control)
{
    const auto event = event_of(control);
    if (!event) {
        return FALSE;
    }
    const std::lock_guard lock(installed().mutex);
    if (!installed().receiver) {
        return FALSE;
    }
    try {
        installed().receiver->on_request(*event);
    } catch (...) {
        // Nothing leaves a system callback.
    }
    return TRUE;
}

} // namespace

ConsoleQuitRequests::ConsoleQuitRequests(std::function<void(QuitEvent)> on_request)
    : receiver_(std::make_shared<Receiver>(Receiver{std::move(on_request)}))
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

} // namespace velmora::platform::win32
