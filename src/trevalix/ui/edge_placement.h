#pragma once

// Where the POSOLOGIE tab and its panel stand, as arithmetic on rectangles: `available` is the primary screen's
// available geometry, whose right and bottom are its last column and row.

#include <optional>

#include <QPoint>
#include <QRect>
#include <QSize>

#include "trevalix/ui/scale.h"

namespace velmora::trevalix::ui {

// A press becomes a drag once the pointer is more than this many pixels away vertically (unscaled).
inline constexpr int DRAG_THRESHOLD_PX = 4;

// The tab's y while dragged: where it was at the press plus the pointer's travel, kept on the screen.
int dragged_handle_y(const QRect& available, int handle_height, int y_at_press, int dy);

// The tab flush with the right edge at `y` (centred when none), kept on the screen.
QPoint handle_edge_position(const QRect& available, const QSize& handle, std::optional<long long> y);

// The panel left of the tab, s(6) apart, centred on it vertically and kept s(8) inside the screen (the top wins);
// no bound on the right.
QPoint panel_position(const QRect& available, const QRect& handle, const QSize& panel, const ScaleFunction& s);

} // namespace velmora::trevalix::ui
