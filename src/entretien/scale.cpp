#include "entretien/scale.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace velmora::entretien::detail {

int _ident(double size)
{
    if (std::isnan(size)) {
        return 0;
    }
    const double whole = std::trunc(size);
    constexpr double low = std::numeric_limits<int>::min();
    constexpr double high = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(whole, low, high));
}

Scale scale_or_ident(Scale scale)
{
    if (scale) {
        return scale;
    }
    return &_ident;
}

} // namespace velmora::entretien::detail
