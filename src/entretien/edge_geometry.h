#pragma once

// Where the ENTRETIEN tab and the windows opened beside it stand, computed from the available area of the
// primary screen. The area's right and bottom are its last pixel column and row (QRect::right() and
// QRect::bottom()). Pure functions.

#include <optional>

#include <QPoint>
#include <QRect>
#include <QSize>

namespace velmora::entretien {

// The tab's top: `wanted` truncated to a whole number, or the vertically centred top when there is none,
// kept between the area's top and its bottom less the tab's height (the top wins when the area is too low).
int edge_tab_top(const QRect& area, int tab_height, std::optional<double> wanted);

// The tab's left, so that its right edge touches the area's right edge.
int edge_tab_left(const QRect& area, int tab_width);

// The tab's top while it is dragged `dy` pixels from where it stood at the press, kept within the same bounds.
int edge_tab_dragged_top(const QRect& area, int tab_height, int top_at_press, int dy);

// Whether a vertical cursor travel of `dy` pixels (unscaled) makes the press a drag: more than 4 pixels.
bool edge_tab_drag_passed(int dy);

// Where a window of `size` opens just left of the tab `handle`, centred on it vertically and kept inside the
// area: `gap` (already scaled) plus one pixel column stay free between the window and the tab.
QPoint position_next_to(const QRect& area, const QRect& handle, const QSize& size, int gap);

} // namespace velmora::entretien
