#include "entretien/edge_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/integer_division.h"

namespace velmora::entretien {

namespace {

int clamp_tab_top(const QRect& area, int tab_height, long long top)
{
    // max(top, min(bottom - height, y)): the area's top wins over its bottom bound.
    const long long lowest = static_cast<long long>(area.bottom()) - tab_height;
    return static_cast<int>(std::max<long long>(area.top(), std::min(lowest, top)));
}

} // namespace

int edge_tab_top(const QRect& area, int tab_height, std::optional<double> wanted)
{
    long long top = 0;
    if (wanted.has_value() && std::isfinite(*wanted)) {
        top = static_cast<long long>(std::clamp(std::trunc(*wanted), -1e15, 1e15));
    } else {
        top = area.top() + core::floor_div(area.height() - tab_height, 2);
    }
    return clamp_tab_top(area, tab_height, top);
}

int edge_tab_left(const QRect& area, int tab_width)
{
    return area.right() - tab_width + 1;
}

int edge_tab_dragged_top(const QRect& area, int tab_height, int top_at_press, int dy)
{
    return clamp_tab_top(area, tab_height, static_cast<long long>(top_at_press) + dy);
}

bool edge_tab_drag_passed(int dy)
{
    return std::abs(dy) > 4;
}

QPoint position_next_to(const QRect& area, const QRect& handle, const QSize& size, int gap)
{
    const int x = area.right() - size.width() - handle.width() - gap;
    int y = handle.y() + core::floor_div(handle.height(), 2) - core::floor_div(size.height(), 2);
    y = std::max(area.top(), std::min(area.bottom() - size.height(), y));
    return {std::max(area.left(), x), y};
}

} // namespace velmora::entretien
