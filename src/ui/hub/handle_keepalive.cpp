#include "ui/hub/handle_keepalive.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QApplication>
#include <QWidget>

namespace velmora::ui {

namespace {

std::vector<std::optional<WindowState>> states_of(const std::vector<QWidget*>& widgets)
{
    std::vector<std::optional<WindowState>> states;
    states.reserve(widgets.size());
    for (const QWidget* const widget : widgets) {
        states.push_back(window_state(widget));
    }
    return states;
}

std::vector<QWidget*> top_level_widgets()
{
    const auto widgets = QApplication::topLevelWidgets();
    return {widgets.begin(), widgets.end()};
}

} // namespace

bool rects_intersect(const ScreenRect& a, const ScreenRect& b)
{
    // 64-bit sums: coordinates near the int limits must not wrap.
    const auto end = [](int start, int length) { return static_cast<long long>(start) + length; };
    return a.x < end(b.x, b.width) && b.x < end(a.x, a.width) && a.y < end(b.y, b.height)
        && b.y < end(a.y, a.height);
}

std::vector<std::size_t> compute_raises(const std::vector<std::optional<WindowState>>& handles,
                                        const std::vector<std::optional<WindowState>>& others)
{
    std::vector<std::size_t> visible;
    for (std::size_t i = 0; i < handles.size(); ++i) {
        if (handles[i] && handles[i]->visible) {
            visible.push_back(i);
        }
    }
    if (visible.empty()) {
        return {};
    }

    const auto is_visible_handle = [&](const void* identity) {
        return std::any_of(visible.begin(), visible.end(),
                           [&](std::size_t i) { return handles[i]->identity == identity; });
    };
    std::vector<ScreenRect> obstacles;
    for (const auto& other : others) {
        if (other && other->visible && !is_visible_handle(other->identity)) {
            obstacles.push_back(other->frame);
        }
    }

    std::vector<std::size_t> raises;
    for (const std::size_t i : visible) {
        const auto& frame = handles[i]->frame;
        const bool covered = std::any_of(obstacles.begin(), obstacles.end(),
                                         [&](const ScreenRect& obstacle) { return rects_intersect(frame, obstacle); });
        if (!covered) {
            raises.push_back(i);
        }
    }
    return raises;
}

std::optional<WindowState> window_state(const QWidget* widget)
{
    if (widget == nullptr) {
        return std::nullopt;
    }
    const QRect frame = widget->frameGeometry();
    return WindowState{.identity = widget,
                       .visible = widget->isVisible(),
                       .frame = {frame.x(), frame.y(), frame.width(), frame.height()}};
}

HandleKeepAlive::HandleKeepAlive(WidgetProvider get_handles, HandleKeepAliveOptions options, QObject* parent)
    : QObject(parent)
    , get_handles_(std::move(get_handles))
    , others_(options.others ? std::move(options.others) : WidgetProvider(top_level_widgets))
    , gate_(std::move(options.gate))
{
    timer_.setSingleShot(false);
    timer_.setInterval(static_cast<int>(std::trunc(options.interval_ms)));
    connect(&timer_, &QTimer::timeout, this, &HandleKeepAlive::tick);
}

void HandleKeepAlive::start()
{
    timer_.start();
}

void HandleKeepAlive::stop()
{
    timer_.stop();
}

bool HandleKeepAlive::active() const
{
    return timer_.isActive();
}

int HandleKeepAlive::interval_ms() const
{
    return timer_.interval();
}

void HandleKeepAlive::tick()
{
    try {
        if (gate_ && !gate_()) {
            return;
        }
        const std::vector<QWidget*> handles = get_handles_ ? get_handles_() : std::vector<QWidget*>{};
        const std::vector<QWidget*> others = others_();
        // Every state is read before anything is raised: a failing read raises nothing in this tick.
        const auto raises = compute_raises(states_of(handles), states_of(others));
        for (const std::size_t i : raises) {
            handles[i]->raise();
        }
    } catch (...) {
        // Swallowed on purpose: the next tick tries again from scratch.
    }
}

} // namespace velmora::ui
