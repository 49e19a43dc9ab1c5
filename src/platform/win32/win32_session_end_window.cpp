#include "platform/win32/win32_session_end_window.h"

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <utility>

#include "core/threads.h"

#include <windows.h>

namespace velmora::platform::win32 {

struct SessionEndWindow::State {
    enum class Phase { starting, running, failed, ended };

    QuitReceiver on_request;
    std::shared_ptr<const ShutdownDone> done;
    std::chrono::milliseconds end_wait {};
    std::shared_ptr<QuitKindSeen> kind_seen;
    // Held while the receiver runs; `closed` once the owner has let go of it.
    std::mutex delivery;
    bool closed = false;

    std::mutex mutex;
    std::condition_variable changed;
    Phase phase = Phase::starting;
    HWND window = nullptr;
    bool stop_requested = false;
};

namespace {

using Phase = SessionEndWindow::State::Phase;

// Posted by the owner: the window destroys itself on its own thread, which ends its loop.
constexpr UINT STOP_WINDOW = WM_APP + 0x392;

void note_kind(const SessionEndWindow::State& state, QuitKind kind)
{
    if (state.kind_seen) {
        state.kind_seen->note(kind);
    }
}

// Waits for the program's shutdown, within the session end's bound, with the reason Windows shows the user while
// the program holds the session's end (only the window's own thread may set it).
void wait_for_shutdown(HWND window, const SessionEndWindow::State& state)
{
    const bool reason_shown = ShutdownBlockReasonCreate(window, SESSION_END_BLOCK_REASON) != FALSE;
    static_cast<void>(state.done->wait_for(state.end_wait));
    if (reason_shown) {
        ShutdownBlockReasonDestroy(window);
    }
}

// True when the request reached the receiver.
bool deliver(SessionEndWindow::State& state, QuitEvent event)
{
    const std::lock_guard lock(state.delivery);
    if (state.closed) {
        return false;
    }
    try {
        state.on_request(event);
    } catch (...) {
        // Nothing leaves a window procedure.
    }
    return true;
}

// The state rides in the window's user data; the window's thread keeps it alive for as long as the window stands.
LRESULT CALLBACK session_end_procedure(HWND window, UINT message, WPARAM w_param, LPARAM l_param)
{
    if (message == WM_NCCREATE) {
        const auto* created = reinterpret_cast<const CREATESTRUCTW*>(l_param);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
        return DefWindowProcW(window, message, w_param, l_param);
    }
    auto* const state = reinterpret_cast<SessionEndWindow::State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (state == nullptr) {
        return DefWindowProcW(window, message, w_param, l_param);
    }
    switch (message) {
    case WM_QUERYENDSESSION:
        // Every window is asked before any is told the session ends: from here the quit is a session's end.
        note_kind(*state, QuitKind::session_end);
        return TRUE;
    case WM_ENDSESSION:
    case WM_CLOSE:
        if (message == WM_ENDSESSION) {
            note_kind(*state, w_param != FALSE ? QuitKind::session_end : QuitKind::ordinary);
        }
        // A close request leaves the window standing: the program decides, and its owner stops the window.
        if (const auto event = quit_event_of_message(message, w_param, static_cast<std::intptr_t>(l_param))) {
            // The system may end the process once a session's end is answered: not before the program's
            // shutdown has run, within the session end's bound. The wait holds no lock of the owner's.
            if (deliver(*state, *event) && message == WM_ENDSESSION && state->done) {
                wait_for_shutdown(window, *state);
            }
        }
        return 0;
    case STOP_WINDOW:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, w_param, l_param);
    }
}

// Registered once per process; later windows find the class registered.
bool register_window_class()
{
    WNDCLASSEXW window_class {};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = session_end_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = SESSION_END_WINDOW_CLASS;
    return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The window's thread: makes the window, runs its loop until the window is destroyed, and says so.
void run_window(const std::shared_ptr<SessionEndWindow::State>& state)
{
    // Hidden (no WS_VISIBLE) and without a parent: a top-level window, which the session's end reaches.
    const HWND window = register_window_class()
        ? CreateWindowExW(0, SESSION_END_WINDOW_CLASS, L"Velmora", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                          GetModuleHandleW(nullptr), state.get())
        : nullptr;
    {
        const std::lock_guard lock(state->mutex);
        state->phase = window == nullptr ? Phase::failed : Phase::running;
        state->window = window;
        if (window != nullptr && state->stop_requested) {
            PostMessageW(window, STOP_WINDOW, 0, 0);
        }
    }
    state->changed.notify_all();
    if (window == nullptr) {
        return;
    }
    MSG message {};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // The loop also ends when the queue fails: the window goes with it.
    if (IsWindow(window)) {
        DestroyWindow(window);
    }
    {
        const std::lock_guard lock(state->mutex);
        state->phase = Phase::ended;
        state->window = nullptr;
    }
    state->changed.notify_all();
}

} // namespace

std::optional<QuitEvent> quit_event_of_message(std::uint32_t message, std::uintptr_t w_param, std::intptr_t l_param)
{
    if (message == WM_CLOSE) {
        return QuitEvent::window_closed;
    }
    if (message != WM_ENDSESSION || w_param == FALSE) {
        return std::nullopt;
    }
    const auto reasons = static_cast<std::uintptr_t>(l_param);
    return (reasons & static_cast<std::uintptr_t>(ENDSESSION_LOGOFF)) != 0 ? QuitEvent::logoff : QuitEvent::shutdown;
}

SessionEndWindow::SessionEndWindow(QuitReceiver on_request, std::shared_ptr<const ShutdownDone> done,
                                   std::chrono::milliseconds end_wait, std::chrono::milliseconds bound,
                                   std::shared_ptr<QuitKindSeen> kind_seen)
    : state_(std::make_shared<State>()), bound_(bound)
{
    if (!on_request) {
        return;
    }
    state_->on_request = std::move(on_request);
    state_->done = std::move(done);
    state_->end_wait = end_wait;
    state_->kind_seen = std::move(kind_seen);
    // A thread that cannot be made is logged by start_thread and leaves the watcher inactive.
    thread_ = core::start_thread("session-end", [state = state_](std::stop_token) { run_window(state); });
    if (!thread_.joinable()) {
        return;
    }
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, bound_, [this] { return state_->phase != Phase::starting; });
    active_ = state_->phase == Phase::running;
}

SessionEndWindow::~SessionEndWindow()
{
    {
        const std::lock_guard lock(state_->delivery);
        state_->closed = true;
    }
    if (!thread_.joinable()) {
        return;
    }
    bool ended = false;
    {
        std::unique_lock lock(state_->mutex);
        state_->stop_requested = true;
        if (state_->phase == Phase::running) {
            PostMessageW(state_->window, STOP_WINDOW, 0, 0);
        }
        ended = state_->changed.wait_for(
            lock, bound_, [this] { return state_->phase == Phase::failed || state_->phase == Phase::ended; });
    }
    if (ended) {
        thread_.join();
    } else {
        // The thread owns its state: it ends alone once its loop does.
        thread_.detach();
    }
}

bool SessionEndWindow::active() const
{
    return active_;
}

} // namespace velmora::platform::win32
