#pragma once

// Keeps the program's screen-edge handles (the tabs that open the chat, interview, advice and posology
// panels) above other programs' always-on-top windows. Among always-on-top windows the one raised last is in
// front, so a timer on the GUI thread raises the visible handles again every RAISE_INTERVAL_MS, except a handle
// that another visible window of the program overlaps: the program's own content comes first. Raising neither
// activates a window nor moves the focus.

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QTimer>

class QWidget;

namespace velmora::ui {

// Default period of the keep-alive, in milliseconds.
inline constexpr int RAISE_INTERVAL_MS = 3000;

// A screen rectangle in pixels.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const ScreenRect&) const = default;
};

// Strict intersection: rectangles that only share an edge or a corner do not intersect.
bool rects_intersect(const ScreenRect& a, const ScreenRect& b);

// A window as the keep-alive sees it at one instant: who it is, whether it is visible, its frame geometry.
struct WindowState {
    const void* identity = nullptr;
    bool visible = false;
    ScreenRect frame{};
};

// Positions (in `handles`) of the handles to raise now, in their order: the visible handles whose frame
// intersects no obstacle. Obstacles are the visible entries of `others` that are not one of the visible handles
// (same identity): handles never block one another. Empty entries are ignored; a handle listed twice comes out
// twice.
std::vector<std::size_t> compute_raises(const std::vector<std::optional<WindowState>>& handles,
                                        const std::vector<std::optional<WindowState>>& others);

// The state of a widget (its frame geometry includes any window frame); nothing for a null widget.
std::optional<WindowState> window_state(const QWidget* widget);

// Returns widgets; entries may be null.
using WidgetProvider = std::function<std::vector<QWidget*>()>;

struct HandleKeepAliveOptions {
    // Period of the timer; any fraction of a millisecond is dropped.
    double interval_ms = RAISE_INTERVAL_MS;
    // The windows that may cover a handle; the application's top-level widgets when empty.
    WidgetProvider others{};
    // Nothing happens in a tick where it returns false.
    std::function<bool()> gate{};
};

// Raises the handles again at every tick of its timer. Lives on the GUI thread, created after the Qt
// application; created stopped.
class HandleKeepAlive : public QObject {
    Q_OBJECT

public:
    explicit HandleKeepAlive(WidgetProvider get_handles, HandleKeepAliveOptions options = {},
                             QObject* parent = nullptr);

    // Each start runs a full period before the first tick.
    void start();
    void stop();
    bool active() const;
    int interval_ms() const;

public Q_SLOTS:
    // One keep-alive step; any failure ends the step silently and the next tick starts afresh.
    void tick();

private:
    WidgetProvider get_handles_;
    WidgetProvider others_;
    std::function<bool()> gate_;
    QTimer timer_;
};

} // namespace velmora::ui
