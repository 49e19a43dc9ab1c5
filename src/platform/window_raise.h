#pragma once
// Whether the windowing platform can bring a window to the front. The off-screen and minimal platforms cannot,
// and complain ("This plugin does not support raise()") at each attempt: the program raises its windows only
// where the platform can.
#include <string_view>

namespace velmora::platform {

// For a Qt platform plugin's name ("windows", "xcb", "wayland", "offscreen", ...).
bool platform_raises_windows(std::string_view platform_name);

// For the running application's platform (platform/qt/application_window_raise.cpp); false before the Qt
// application exists.
bool can_raise_windows();

} // namespace velmora::platform
