#include "platform/win32/win32_win_event_hooks.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <windows.h>

namespace velmora::platform::win32 {

namespace {

// Posted to the loop's thread when a hook it set was removed from elsewhere: the loop unhooks it.
constexpr UINT RETIRE_HOOKS = WM_APP + 0x391;

struct Installed {
    HWINEVENTHOOK hook = nullptr;
    DWORD thread_id = 0;
    WinEventCallback callback;
};

// One message loop: the thread it runs on once it runs, and a quit posted before then.
struct Loop {
    DWORD thread_id = 0;
    bool running = false;
    bool quit_requested = false;
};

} // namespace

struct Win32WinEventHooks::Shared {
    std::mutex mutex;
    std::map<WinEventHookHandle, Installed> hooks;
    // Hooks removed from another thread than theirs, waiting for their thread to unhook them.
    std::vector<std::pair<DWORD, HWINEVENTHOOK>> retired;
    // The loops made and not ended.
    std::map<WinEventLoopId, Loop> loops;
    WinEventLoopId next_loop = 1;
};

namespace {

// The hooks set on this thread and the object they belong to: a WinEvent procedure carries no context of its
// own, and its calls arrive only on the thread that set the hook.
struct ThreadHook {
    std::weak_ptr<Win32WinEventHooks::Shared> owner;
    WinEventHookHandle handle = 0;
};
thread_local std::map<HWINEVENTHOOK, ThreadHook> thread_hooks;

void CALLBACK on_win_event(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object_id, LONG, DWORD, DWORD)
{
    const auto found = thread_hooks.find(hook);
    if (found == thread_hooks.end()) {
        return;
    }
    const auto shared = found->second.owner.lock();
    if (!shared) {
        return;
    }
    WinEventCallback callback;
    {
        const std::lock_guard lock(shared->mutex);
        const auto entry = shared->hooks.find(found->second.handle);
        if (entry == shared->hooks.end()) {
            return;
        }
        callback = entry->second.callback;
    }
    try {
        callback(event, static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(window)), object_id);
    } catch (...) {
        // Nothing leaves a Windows callback.
    }
}

void unhook_on_this_thread(HWINEVENTHOOK hook)
{
    UnhookWinEvent(hook);
    thread_hooks.erase(hook);
}

// Unhooks the retired hooks that this thread set.
void retire_own_hooks(Win32WinEventHooks::Shared& shared)
{
    const DWORD self = GetCurrentThreadId();
    std::vector<HWINEVENTHOOK> own;
    {
        const std::lock_guard lock(shared.mutex);
        std::erase_if(shared.retired, [&](const std::pair<DWORD, HWINEVENTHOOK>& retired) {
            if (retired.first != self) {
                return false;
            }
            own.push_back(retired.second);
            return true;
        });
    }
    for (const HWINEVENTHOOK hook : own) {
        unhook_on_this_thread(hook);
    }
}

// The calling thread's message queue, so that messages can be posted to it before its loop runs.
void ensure_message_queue()
{
    MSG message {};
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
}

} // namespace

Win32WinEventHooks::Win32WinEventHooks() : shared_(std::make_shared<Shared>()) { }

Win32WinEventHooks::~Win32WinEventHooks()
{
    std::vector<WinEventHookHandle> handles;
    {
        const std::lock_guard lock(shared_->mutex);
        for (const auto& [handle, installed] : shared_->hooks) {
            handles.push_back(handle);
        }
    }
    for (const WinEventHookHandle handle : handles) {
        unhook(handle);
    }
}

WinEventHookHandle Win32WinEventHooks::set_hook(std::uint32_t event, WinEventCallback callback)
{
    if (!callback) {
        return 0;
    }
    ensure_message_queue();
    const HWINEVENTHOOK hook = SetWinEventHook(event, event, nullptr, on_win_event, 0, 0, WINEVENT_OUTOFCONTEXT);
    if (hook == nullptr) {
        return 0;
    }
    const auto handle = static_cast<WinEventHookHandle>(reinterpret_cast<std::uintptr_t>(hook));
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->hooks[handle] = Installed {hook, GetCurrentThreadId(), std::move(callback)};
    }
    thread_hooks[hook] = ThreadHook {shared_, handle};
    return handle;
}

void Win32WinEventHooks::unhook(WinEventHookHandle handle)
{
    Installed removed;
    {
        const std::lock_guard lock(shared_->mutex);
        const auto found = shared_->hooks.find(handle);
        if (found == shared_->hooks.end()) {
            return;
        }
        removed = std::move(found->second);
        shared_->hooks.erase(found);
        if (removed.thread_id != GetCurrentThreadId()) {
            shared_->retired.emplace_back(removed.thread_id, removed.hook);
        }
    }
    if (removed.thread_id == GetCurrentThreadId()) {
        unhook_on_this_thread(removed.hook);
    } else {
        // Without a running loop the thread's end removes the hook; its deliveries have stopped already.
        PostThreadMessageW(removed.thread_id, RETIRE_HOOKS, 0, 0);
    }
}

WinEventLoopId Win32WinEventHooks::new_loop()
{
    const std::lock_guard lock(shared_->mutex);
    const WinEventLoopId loop = shared_->next_loop++;
    shared_->loops.emplace(loop, Loop {});
    return loop;
}

void Win32WinEventHooks::run_message_loop(WinEventLoopId loop)
{
    ensure_message_queue();
    {
        const std::lock_guard lock(shared_->mutex);
        const auto found = shared_->loops.find(loop);
        if (found == shared_->loops.end() || found->second.running) {
            return;
        }
        if (found->second.quit_requested) {
            shared_->loops.erase(found);
            return;
        }
        found->second.thread_id = GetCurrentThreadId();
        found->second.running = true;
    }
    retire_own_hooks(*shared_);
    MSG message {};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd == nullptr && message.message == RETIRE_HOOKS) {
            retire_own_hooks(*shared_);
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    retire_own_hooks(*shared_);
    const std::lock_guard lock(shared_->mutex);
    shared_->loops.erase(loop);
}

void Win32WinEventHooks::post_quit(WinEventLoopId loop)
{
    const std::lock_guard lock(shared_->mutex);
    const auto found = shared_->loops.find(loop);
    if (found == shared_->loops.end()) {
        return;
    }
    if (found->second.running) {
        PostThreadMessageW(found->second.thread_id, WM_QUIT, 0, 0);
    } else {
        found->second.quit_requested = true;
    }
}

} // namespace velmora::platform::win32

namespace velmora::platform {

std::shared_ptr<WinEventHooks> make_win_event_hooks()
{
    return std::make_shared<win32::Win32WinEventHooks>();
}

} // namespace velmora::platform
