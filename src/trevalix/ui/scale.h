#pragma once

// The host's pixel scaling (a size in pixels to whole pixels), or the nearest whole number without one.

#include <cmath>
#include <functional>

namespace velmora::trevalix::ui {

using ScaleFunction = std::function<int(double px)>;

inline ScaleFunction scale_or_rounding(ScaleFunction scale)
{
    if (scale) {
        return scale;
    }
    return [](double px) { return static_cast<int>(std::nearbyint(px)); };
}

} // namespace velmora::trevalix::ui
