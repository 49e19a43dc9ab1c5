// Windows are raised only on a platform that can raise them: the off-screen ones complain at every attempt.
#include <gtest/gtest.h>

#include "platform/window_raise.h"

namespace window_raise_test {

TEST(WindowRaise, OnlyPlatformsThatDrawOnAScreenRaiseWindows)
{
    struct Case {
        const char* platform;
        bool raises;
    };
    const Case cases[] = {{"windows", true},  {"xcb", true},      {"wayland", true},   {"cocoa", true},
                          {"offscreen", false}, {"minimal", false}, {"minimalegl", false}, {"", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(velmora::platform::platform_raises_windows(c.platform), c.raises) << c.platform;
    }
    // The tests run off screen.
    EXPECT_FALSE(velmora::platform::can_raise_windows());
}

} // namespace window_raise_test
