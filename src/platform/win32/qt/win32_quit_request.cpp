// The quit watcher on Windows: the console's events and the session's end (win32/win32_quit_requests.h), each
// request handed to the GUI thread as a queued call on an object that lives there, so that `on_quit` runs from the
// event loop, never on the system's thread or the session window's; a logoff, a shutdown or a console's close is
// answered to the system once the program reports its shutdown done (or after the session end's bound), and the
// kind of the quit the system asked is read from the requests. Built with the program and its Qt.

#include "platform/qt/quit_request.h"

#include <utility>

#include <QMetaObject>
#include <QObject>

#include "platform/win32/win32_quit_requests.h"

namespace velmora::platform {

struct QuitRequestWatcher::State {
    std::function<void()> on_quit {};
    // Created on the GUI thread: the queued calls run there.
    QObject gui_thread_receiver {};
    std::unique_ptr<win32::Win32QuitRequests> requests {};
};

QuitRequestWatcher::QuitRequestWatcher(std::function<void()> on_quit) : state_(std::make_unique<State>())
{
    state_->on_quit = std::move(on_quit);
    State* const state = state_.get();
    state_->requests = std::make_unique<win32::Win32QuitRequests>([state](win32::QuitEvent) {
        QMetaObject::invokeMethod(
            &state->gui_thread_receiver,
            [state] {
                if (state->on_quit) {
                    state->on_quit();
                }
            },
            Qt::QueuedConnection);
    });
}

// The requests stop first (a request being handed over completes), then the receiver goes with the calls not yet
// run.
QuitRequestWatcher::~QuitRequestWatcher()
{
    state_->requests.reset();
}

bool QuitRequestWatcher::active() const
{
    return state_->requests && state_->requests->active();
}

void QuitRequestWatcher::shutdown_done() const
{
    if (state_->requests) {
        state_->requests->shutdown_done();
    }
}

QuitKind QuitRequestWatcher::kind() const
{
    return state_->requests ? state_->requests->kind() : QuitKind::ordinary;
}

} // namespace velmora::platform
