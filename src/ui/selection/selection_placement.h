#pragma once

// Where the end-of-sale ticket window opens: the remembered position (settings keys `ticket_window_x` and
// `ticket_window_y`) brought back so that most of the window stays on the screen holding its centre and its
// header never sits above that screen's top, or the centre of the primary screen when nothing is remembered.
// The rules are pure functions of integers and screen rectangles; the window feeds them its size and the
// screens of the moment.

#include <functional>
#include <optional>
#include <vector>

#include <QPoint>
#include <QRect>
#include <QSize>

#include "settings/config_util.h"

namespace velmora::ui {

// Fraction of the window's surface that must stay on screen.
inline constexpr double SELECTION_PART_VISIBLE = 0.9;
// Highest window, as a fraction of the primary screen's available height.
inline constexpr double SELECTION_HEIGHT_CAP = 0.86;

// One screen: its full geometry and its available area (without the taskbar).
struct ScreenArea {
    QRect geometry{};
    QRect available{};
    bool primary = false;
};
using ScreenAreas = std::vector<ScreenArea>;

// The screens of the running application, the primary one marked. GUI thread only.
ScreenAreas application_screens();

// How the window reads and writes its remembered position. `load` may throw when a stored value is not a
// number; `save` reports a failed write itself and may throw when the data folder cannot be created.
struct PositionMemory {
    std::function<std::optional<settings::WindowPosition>()> load{};
    std::function<void(int x, int y)> save{};
};

// The memory kept in the settings file of `store`, which must outlive the window.
PositionMemory settings_position_memory(settings::ConfigStore& store);

namespace detail {

// (x, y) kept so that the window (w x h) sticks out by at most w*(1-part) on either side and h*(1-part) at the
// bottom of the area (left, top, width, height), never above its top; then pulled up when less than `part` of
// its surface would remain visible.
QPoint _position_visible(int x, int y, int w, int h, int left, int top, int width, int height,
                         double part = SELECTION_PART_VISIBLE);

} // namespace detail

// The remembered top-left `pos` brought onto the screen whose full geometry holds the window's centre (the
// primary screen when none does), for a window of `size`. An empty list leaves the position as it is.
QPoint clamp_to_screens(QPoint pos, QSize size, const ScreenAreas& screens);

// The primary screen of the list (the first one when none is marked); nothing for an empty list.
std::optional<ScreenArea> primary_screen(const ScreenAreas& screens);

// 0.86 of the available height, truncated.
int selection_height_cap(int available_height);

// The top-left corner that centres a window of `size` on `area` (floor halves, as the toolkit's centre point).
QPoint centred_position(const QRect& area, QSize size);

} // namespace velmora::ui
