#include "entretien/edge_geometry.h"

#include <gtest/gtest.h>

#include <optional>

#include "entretien/scale.h"

namespace velmora::entretien {
namespace edge_geometry_test {

// A 1920 x 1080 screen whose task bar takes the last 40 rows: the area's last row is 1039.
const QRect AREA(0, 0, 1920, 1040);

TEST(EdgeGeometry, TabStandsFlushOnTheRightEdgeCentredOrClampedWithItsLastFreeRow)
{
    EXPECT_EQ(edge_tab_left(AREA, 24), 1896);
    EXPECT_EQ(edge_tab_top(AREA, 150, std::nullopt), 445);

    struct Case {
        std::optional<double> wanted;
        int top;
    };
    const Case cases[] = {
        {300.0, 300},  {300.9, 300},  {-50.0, 0},       {-0.5, 0},
        {2000.0, 889}, {889.0, 889},  {890.0, 889},     {1e30, 889},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(edge_tab_top(AREA, 150, c.wanted), c.top) << *c.wanted;
    }

    // An area that does not start at the origin: centred within it, the right edge its last column.
    const QRect offset(100, 50, 800, 500);
    EXPECT_EQ(edge_tab_left(offset, 24), 876);
    EXPECT_EQ(edge_tab_top(offset, 150, std::nullopt), 225);
    EXPECT_EQ(edge_tab_top(offset, 150, 0.0), 50);
    EXPECT_EQ(edge_tab_top(offset, 150, 1000.0), 399);

    // An area lower than the tab: the top wins, centring included (floor division of a negative half).
    const QRect low(0, 10, 300, 101);
    EXPECT_EQ(edge_tab_top(low, 150, std::nullopt), 10);
    EXPECT_EQ(edge_tab_top(low, 150, 500.0), 10);
}

TEST(EdgeGeometry, DragFollowsTheCursorWithinTheBoundsAndCountsOnlyMoreThanFourPixels)
{
    EXPECT_EQ(edge_tab_dragged_top(AREA, 150, 445, 3), 448);
    EXPECT_EQ(edge_tab_dragged_top(AREA, 150, 445, -3000), 0);
    EXPECT_EQ(edge_tab_dragged_top(AREA, 150, 445, 3000), 889);
    EXPECT_FALSE(edge_tab_drag_passed(4));
    EXPECT_FALSE(edge_tab_drag_passed(-4));
    EXPECT_TRUE(edge_tab_drag_passed(5));
    EXPECT_TRUE(edge_tab_drag_passed(-5));
}

TEST(EdgeGeometry, WindowOpensLeftOfTheTabCentredOnItAndInsideTheArea)
{
    const QRect tab(1896, 445, 24, 150);
    EXPECT_EQ(position_next_to(AREA, tab, QSize(430, 300), 6), QPoint(1459, 370));

    // Near the bottom the window's last row is the row just above the area's last one; near the top it starts
    // at the top; a window taller than the area starts at the top.
    EXPECT_EQ(position_next_to(AREA, QRect(1896, 889, 24, 150), QSize(430, 600), 6).y(), 439);
    EXPECT_EQ(position_next_to(AREA, QRect(1896, 0, 24, 150), QSize(430, 600), 6).y(), 0);
    EXPECT_EQ(position_next_to(AREA, tab, QSize(430, 2000), 6).y(), 0);
    // The x follows the area's right edge and the tab's width, not the tab's own x, and never leaves the area.
    EXPECT_EQ(position_next_to(AREA, QRect(0, 445, 24, 150), QSize(430, 300), 6).x(), 1459);
    EXPECT_EQ(position_next_to(QRect(0, 0, 300, 600), tab, QSize(430, 300), 6).x(), 0);
}

TEST(EdgeGeometry, IdentScaleTruncatesWithoutScaling)
{
    EXPECT_EQ(detail::_ident(24.0), 24);
    EXPECT_EQ(detail::_ident(7.9), 7);
    EXPECT_EQ(detail::_ident(-2.5), -2);
    const Scale host = [](double v) { return static_cast<int>(v * 0.9); };
    EXPECT_EQ(detail::scale_or_ident(host)(74), 66);
    EXPECT_EQ(detail::scale_or_ident({})(74.6), 74);
}

} // namespace edge_geometry_test
} // namespace velmora::entretien
