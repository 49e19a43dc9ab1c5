#include "ui/selection/selection_placement.h"

#include <vector>

#include <gtest/gtest.h>

namespace velmora::ui {
namespace selection_placement_test {

struct Case {
    QPoint pos;
    QSize size;
    QRect area;
    QPoint expected;
};

TEST(PositionVisible, KeepsMostOfTheWindowOnTheAreaAndTheHeaderBelowItsTop)
{
    const QRect hd(0, 0, 1920, 1040);
    const std::vector<Case> cases = {
        {{100, 100}, {560, 900}, hd, {100, 100}},
        {{-500, -300}, {560, 900}, hd, {-55, 0}},
        {{1900, 1000}, {560, 900}, hd, {1415, 140}}, // clamps give (1415, 229), then pulled up
        {{1500, 500}, {560, 600}, hd, {1415, 440}},
        {{-100, 200}, {2000, 500}, hd, {-100, 200}},
        {{0, 0}, {2400, 500}, hd, {-239, 0}}, // wider than the area: left - dx
        {{1900, 1030}, {100, 100}, hd, {1829, 940}},
        {{100, 300}, {560, 894}, QRect(0, 0, 1280, 728), {100, 0}}, // taller than the area
        {{2000, 50}, {100, 100}, QRect(1920, 0, 1280, 1024), {2000, 50}},
    };
    for (const Case& c : cases) {
        const QPoint got = detail::_position_visible(c.pos.x(), c.pos.y(), c.size.width(), c.size.height(),
                                                     c.area.left(), c.area.top(), c.area.width(), c.area.height());
        EXPECT_EQ(got, c.expected) << c.pos.x() << "," << c.pos.y() << " " << c.size.width() << "x"
                                   << c.size.height();
    }
}

TEST(PositionVisible, MarginIsTruncatedFromTheInexactFraction)
{
    // 1 - 0.9 is just below 0.1: a 100-pixel window may stick out by 9 pixels, not 10.
    EXPECT_EQ(detail::_position_visible(-50, 0, 100, 100, 0, 0, 1000, 1000), QPoint(-9, 0));
    EXPECT_EQ(detail::_position_visible(-50, 0, 100, 100, 0, 0, 1000, 1000, 0.5), QPoint(-50, 0));
}

TEST(ClampToScreens, UsesTheScreenHoldingTheCentreElseThePrimary)
{
    const ScreenArea left_screen{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), true};
    const ScreenArea right_screen{QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024), false};
    const ScreenAreas both = {left_screen, right_screen};

    EXPECT_EQ(clamp_to_screens({3140, 960}, {100, 100}, both), QPoint(3109, 924));
    // The right screen has been unplugged: the primary screen's area takes the window back.
    EXPECT_EQ(clamp_to_screens({3140, 960}, {100, 100}, {left_screen}), QPoint(1829, 940));
    // A centre off every screen with no screen marked primary: the first screen.
    EXPECT_EQ(clamp_to_screens({-5000, 0}, {100, 100}, {ScreenArea{right_screen.geometry, right_screen.available}}),
              QPoint(1911, 0));
    EXPECT_EQ(clamp_to_screens({-5000, 7}, {100, 100}, {}), QPoint(-5000, 7));
}

TEST(SelectionPlacement, HeightCapAndCentre)
{
    EXPECT_EQ(selection_height_cap(1040), 894);
    EXPECT_EQ(selection_height_cap(600), 516);
    EXPECT_EQ(centred_position(QRect(0, 0, 1920, 1040), QSize(504, 601)), QPoint(959 - 252, 519 - 300));
    EXPECT_EQ(centred_position(QRect(100, 0, 800, 600), QSize(504, 300)), QPoint(499 - 252, 299 - 150));
}

} // namespace
} // namespace velmora::ui
