#include "platform/desk/desk_windows.h"

namespace velmora::platform {

namespace {

// Where a handle sits on the desk: its top-level window, and the control when the handle names one.
struct Located {
    const DeskWindow* window = nullptr;
    const DeskControl* control = nullptr;
};

const DeskControl* find_control(const std::vector<DeskControl>& controls, WindowHandle handle)
{
    for (const auto& control : controls) {
        if (control.handle == handle) {
            return &control;
        }
        if (const auto* found = find_control(control.children, handle)) {
            return found;
        }
    }
    return nullptr;
}

std::optional<Located> locate(const Desk& desk, WindowHandle handle)
{
    for (const auto& window : desk.windows) {
        if (window.handle == handle) {
            return Located{&window, nullptr};
        }
        if (const auto* control = find_control(window.children, handle)) {
            return Located{&window, control};
        }
    }
    return std::nullopt;
}

void append_depth_first(const std::vector<DeskControl>& controls, std::vector<ChildWindow>& out)
{
    for (const auto& control : controls) {
        out.push_back({control.handle, control.control_id, control.class_name, control.visible});
        append_depth_first(control.children, out);
    }
}

} // namespace

DeskWindowSystem::DeskWindowSystem(std::shared_ptr<const DeskSource> source) : source_(std::move(source)) {}

std::vector<TopLevelWindow> DeskWindowSystem::top_level_windows() const
{
    const auto desk = source_->current();
    std::vector<TopLevelWindow> windows;
    windows.reserve(desk->windows.size());
    for (const auto& w : desk->windows) {
        windows.push_back({w.handle, w.title, w.class_name, w.pid, w.rect, w.visible});
    }
    return windows;
}

std::vector<ChildWindow> DeskWindowSystem::descendants(WindowHandle handle) const
{
    const auto desk = source_->current();
    std::vector<ChildWindow> children;
    if (const auto where = locate(*desk, handle)) {
        append_depth_first(where->control ? where->control->children : where->window->children, children);
    }
    return children;
}

WindowText DeskWindowSystem::text(WindowHandle handle, std::chrono::milliseconds /*timeout*/) const
{
    const auto desk = source_->current();
    const auto where = locate(*desk, handle);
    if (!where) {
        return WindowText::gone();
    }
    if (!where->control) {
        // A top-level title is read without a message to the owner: readable across rights, even when hung.
        return WindowText::ok(where->window->title);
    }
    if (where->window->hung || !where->control->readable) {
        return WindowText::unreadable();
    }
    return WindowText::ok(where->control->text);
}

bool DeskWindowSystem::exists(WindowHandle handle) const
{
    return locate(*source_->current(), handle).has_value();
}

std::optional<std::chrono::duration<double>> DeskWindowSystem::ping(WindowHandle handle,
                                                                    std::chrono::milliseconds /*timeout*/) const
{
    const auto where = locate(*source_->current(), handle);
    if (!where || where->window->hung) {
        return std::nullopt;
    }
    // A desk window that is not hung answers at once.
    return std::chrono::duration<double>::zero();
}

std::shared_ptr<const WindowSystem> make_window_system()
{
    return std::make_shared<const DeskWindowSystem>(std::make_shared<const DeskSource>());
}

} // namespace velmora::platform
