#include "platform/desk/desk_win_event_hooks.h"

#include <vector>

namespace velmora::platform {

DeskWinEventHooks::DeskWinEventHooks(std::shared_ptr<const DeskSource> source)
    : source_(std::move(source))
{
}

WinEventHookHandle DeskWinEventHooks::set_hook(std::uint32_t event, WinEventCallback callback)
{
    const std::lock_guard lock(mutex_);
    if (refuse_ || !callback) {
        return 0;
    }
    const WinEventHookHandle hook = next_hook_++;
    hooks_.emplace(hook, std::pair{event, std::move(callback)});
    return hook;
}

void DeskWinEventHooks::unhook(WinEventHookHandle hook)
{
    const std::lock_guard lock(mutex_);
    hooks_.erase(hook);
}

void DeskWinEventHooks::refuse_hooks(bool refuse)
{
    const std::lock_guard lock(mutex_);
    refuse_ = refuse;
}

void DeskWinEventHooks::fire(std::uint32_t event, WindowHandle window, std::int32_t id_object)
{
    {
        const std::lock_guard lock(mutex_);
        pending_.push_back({event, window, id_object});
    }
    changed_.notify_all();
}

WinEventLoopId DeskWinEventHooks::new_loop()
{
    const std::lock_guard lock(mutex_);
    const WinEventLoopId loop = next_loop_++;
    loops_.emplace(loop, false);
    return loop;
}

void DeskWinEventHooks::post_quit(WinEventLoopId loop)
{
    {
        const std::lock_guard lock(mutex_);
        const auto found = loops_.find(loop);
        if (found == loops_.end()) {
            return;
        }
        found->second = true;
    }
    changed_.notify_all();
}

void DeskWinEventHooks::read_desk()
{
    const auto desk = source_->current();
    std::set<WindowHandle> visible;
    WindowHandle foreground = 0;
    for (const auto& window : desk->windows) {
        if (!window.visible) {
            continue;
        }
        visible.insert(window.handle);
        if (foreground == 0) {
            foreground = window.handle;
        }
    }
    const std::lock_guard lock(mutex_);
    if (read_once_) {
        for (const WindowHandle handle : visible) {
            if (!visible_.contains(handle)) {
                pending_.push_back({WIN_EVENT_OBJECT_SHOW, handle, WIN_OBJID_WINDOW});
            }
        }
        if (foreground != 0 && foreground != foreground_) {
            pending_.push_back({WIN_EVENT_SYSTEM_FOREGROUND, foreground, WIN_OBJID_WINDOW});
        }
    }
    read_once_ = true;
    visible_ = std::move(visible);
    foreground_ = foreground;
}

void DeskWinEventHooks::run_message_loop(WinEventLoopId loop)
{
    {
        const std::lock_guard lock(mutex_);
        if (!loops_.contains(loop)) {
            return;
        }
    }
    for (;;) {
        read_desk();
        std::vector<std::pair<Pending, WinEventCallback>> deliveries;
        {
            std::unique_lock lock(mutex_);
            const auto quit_posted = [&] { return loops_.at(loop); };
            changed_.wait_for(lock, POLL, [&] { return quit_posted() || !pending_.empty(); });
            if (quit_posted()) {
                loops_.erase(loop);
                return;
            }
            while (!pending_.empty()) {
                const Pending event = pending_.front();
                pending_.pop_front();
                for (const auto& [hook, entry] : hooks_) {
                    if (entry.first == event.event) {
                        deliveries.emplace_back(event, entry.second);
                    }
                }
            }
        }
        for (const auto& [event, callback] : deliveries) {
            callback(event.event, event.window, event.id_object);
        }
    }
}

std::shared_ptr<WinEventHooks> make_win_event_hooks()
{
    return std::make_shared<DeskWinEventHooks>(std::make_shared<const DeskSource>());
}

} // namespace velmora::platform
