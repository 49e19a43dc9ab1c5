#include "platform/win32/win32_quit_requests.h"

#include <mutex>
#include <optional>
#include <utility>

#include <windows.h>

namespace velmora::platform::win32 {

struct ConsoleQuitRequests::Receiver {
    QuitReceiver on_request;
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

ConsoleQuitRequests::ConsoleQuitRequests(QuitReceiver on_request)
    : receiver_(std::make_shared<Receiver>(Receiver {std::move(on_request)}))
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

Win32QuitRequests::Win32QuitRequests(QuitReceiver on_request)
    : receiver_(one_at_a_time(std::move(on_request))), console_(receiver_), window_(receiver_)
{ }

} // namespace velmora::platform::win32
