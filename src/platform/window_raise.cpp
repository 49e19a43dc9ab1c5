#include "platform/window_raise.h"

#include <algorithm>
#include <array>

namespace velmora::platform {

bool platform_raises_windows(std::string_view platform_name)
{
    constexpr std::array<std::string_view, 3> without_raise = {"offscreen", "minimal", "minimalegl"};
    return !platform_name.empty()
           && std::find(without_raise.begin(), without_raise.end(), platform_name) == without_raise.end();
}

} // namespace velmora::platform
