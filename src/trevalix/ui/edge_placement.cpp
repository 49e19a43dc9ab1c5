#include "trevalix/ui/edge_placement.h"

#include <algorithm>

#include "core/integer_division.h"

namespace velmora::trevalix::ui {

namespace {

long long clamp_top_wins(long long value, long long low, long long high)
{
    return std::max(low, std::min(high, value));
}

} // namespace

int dragged_handle_y(const QRect& available, int handle_height, int y_at_press, int dy)
{
    return static_cast<int>(clamp_top_wins(static_cast<long long>(y_at_press) + dy, available.top(),
                                           available.bottom() - handle_height));
}

QPoint handle_edge_position(const QRect& available, const QSize& handle, std::optional<long long> y)
{
    const long long wanted =
        y.value_or(available.top() + core::floor_div(available.height() - handle.height(), 2));
    const long long top = clamp_top_wins(wanted, available.top(), available.bottom() - handle.height());
    return {available.right() - handle.width() + 1, static_cast<int>(top)};
}

QPoint panel_position(const QRect& available, const QRect& handle, const QSize& panel, const ScaleFunction& s)
{
    const long long x = static_cast<long long>(available.right()) - panel.width() - handle.width() - s(6);
    const long long y = static_cast<long long>(handle.y()) + core::floor_div(handle.height(), 2) -
                        core::floor_div(panel.height(), 2);
    const long long placed_y = clamp_top_wins(y, available.top() + s(8), available.bottom() - panel.height() - s(8));
    const long long placed_x = std::max(static_cast<long long>(available.left()) + s(8), x);
    return {static_cast<int>(placed_x), static_cast<int>(placed_y)};
}

} // namespace velmora::trevalix::ui
