// The counter's windows go on the display when there is one and nobody asked for a headless run; the platform
// the simulation set for itself never decides it.
#include <gtest/gtest.h>

#include "sim/display_choice.h"

namespace display_choice_test {

using velmora::sim::counter_platform;
using velmora::sim::DisplayEnvironment;

TEST(DisplayChoice, HeadlessOnlyWhenAskedOrWithoutADisplay)
{
    struct Case {
        const char* name;
        bool headless;
        DisplayEnvironment environment;
        std::optional<std::string> platform;
    };
    const Case cases[] = {
        {"no display", false, {}, "offscreen"},
        {"no display, a platform named", false, {.qt_platform = "xcb"}, "offscreen"},
        {"X display", false, {.display = ":0"}, std::nullopt},
        {"Wayland display", false, {.wayland_display = "wayland-0"}, std::nullopt},
        {"display, headless asked", true, {.display = ":0", .wayland_display = "wayland-0"}, "offscreen"},
        {"display, a platform named", false, {.display = ":0", .qt_platform = "wayland"}, "wayland"},
        {"display, offscreen named", false, {.display = ":0", .qt_platform = "offscreen"}, "offscreen"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(counter_platform(c.headless, c.environment), c.platform) << c.name;
    }
}

} // namespace display_choice_test
