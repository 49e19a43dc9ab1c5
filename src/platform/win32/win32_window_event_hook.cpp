#include "platform/win32/win32_window_event_hook.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include <windows.h>

namespace velmora::platform::win32 {

struct Win32WindowEventHook::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    // Set by the hook's thread once it has tried to install the hooks: whether one is in place.
    std::optional<bool> installed;
    DWORD thread_id = 0;
    bool finished = false;
};

namespace {

// The callback of the hook running on this thread: a WinEvent procedure carries no context of its own, and
// its calls arrive only on the thread that installed it.
thread_local const WindowEventCallback* hook_callback = nullptr;

void CALLBACK on_win_event(HWINEVENTHOOK, DWORD event, HWND window, LONG object_id, LONG, DWORD, DWORD)
{
    if (hook_callback == nullptr || window == nullptr || object_id != OBJID_WINDOW) {
        return;
    }
    const WindowEvent handed{event == EVENT_SYSTEM_FOREGROUND ? WindowEvent::Kind::foreground
                                                              : WindowEvent::Kind::shown,
                             static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(window))};
    try {
        (*hook_callback)(handed);
    } catch (...) {
        // Nothing leaves a Windows callback.
    }
}

void run_hook(const std::shared_ptr<Win32WindowEventHook::Shared>& shared, const WindowEventCallback& callback)
{
    // The thread's message queue exists before its id is handed out, so that WM_QUIT can be posted to it.
    MSG message{};
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    hook_callback = &callback;
    std::array<HWINEVENTHOOK, 2> hooks{};
    std::size_t count = 0;
    for (const DWORD event : {EVENT_SYSTEM_FOREGROUND, EVENT_OBJECT_SHOW}) {
        if (const HWINEVENTHOOK hook = SetWinEventHook(event, event, nullptr, on_win_event, 0, 0,
                                                       WINEVENT_OUTOFCONTEXT)) {
            hooks[count++] = hook;
        }
    }
    {
        const std::lock_guard lock(shared->mutex);
        shared->thread_id = GetCurrentThreadId();
        shared->installed = count > 0;
    }
    shared->changed.notify_all();
    if (count > 0) {
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        UnhookWinEvent(hooks[i]);
    }
    hook_callback = nullptr;
    {
        const std::lock_guard lock(shared->mutex);
        shared->finished = true;
    }
    shared->changed.notify_all();
}

} // namespace

Win32WindowEventHook::~Win32WindowEventHook()
{
    stop(std::chrono::seconds(2));
}

bool Win32WindowEventHook::start(WindowEventCallback callback)
{
    if (thread_.joinable() || !callback) {
        return false;
    }
    auto shared = std::make_shared<Shared>();
    try {
        // The thread owns the shared state and the callback; it never reaches this object.
        thread_ = std::thread([shared, handed = std::move(callback)] { run_hook(shared, handed); });
    } catch (const std::system_error&) {
        return false;
    }
    shared_ = shared;
    std::unique_lock lock(shared->mutex);
    shared->changed.wait(lock, [&shared] { return shared->installed.has_value(); });
    if (!*shared->installed) {
        lock.unlock();
        thread_.join();
        shared_.reset();
        return false;
    }
    return true;
}

bool Win32WindowEventHook::stop(std::chrono::milliseconds bound)
{
    if (!thread_.joinable()) {
        return true;
    }
    std::unique_lock lock(shared_->mutex);
    PostThreadMessageW(shared_->thread_id, WM_QUIT, 0, 0);
    const bool finished = shared_->changed.wait_for(lock, bound, [this] { return shared_->finished; });
    lock.unlock();
    if (finished) {
        thread_.join();
    } else {
        thread_.detach();
    }
    shared_.reset();
    return finished;
}

} // namespace velmora::platform::win32
