#include "trevalix/ui/edge_placement.h"

#include <gtest/gtest.h>

namespace velmora::trevalix::ui::edge_placement_test {

const ScaleFunction ROUND = scale_or_rounding({});

TEST(EdgePlacementTest, PanelStandsLeftOfTheTabCentredOnItAndInsideTheScreen)
{
    struct Case {
        QRect available;
        int handle_y;
        QPoint expected;
    };
    const Case cases[] = {
        {QRect(0, 0, 1920, 1040), 435, QPoint(1489, 270)},
        {QRect(0, 0, 1920, 1040), 0, QPoint(1489, 8)},
        {QRect(0, 0, 1920, 1040), 870, QPoint(1489, 531)},
        {QRect(0, 0, 1920, 400), 100, QPoint(1489, 8)}, // taller than the screen: the top wins
        {QRect(0, 0, 1920, 400), 300, QPoint(1489, 8)},
        {QRect(50, 0, 300, 1040), 435, QPoint(58, 270)}, // too narrow: left + 8
    };
    for (const Case& c : cases) {
        const QRect handle(c.available.right() - 23, c.handle_y, 24, 170);
        EXPECT_EQ(panel_position(c.available, handle, QSize(400, 500), ROUND), c.expected) << c.handle_y;
    }
    const ScaleFunction doubled = [](double px) { return static_cast<int>(px * 2); };
    EXPECT_EQ(panel_position(QRect(0, 0, 1920, 1040), QRect(1896, 0, 24, 170), QSize(400, 500), doubled),
              QPoint(1919 - 400 - 24 - 12, 16));
}

TEST(EdgePlacementTest, TabIsFlushRightAtItsYElseCentredAndAlwaysOnTheScreen)
{
    const QRect screen(0, 20, 1920, 1040); // rows 20..1059
    const QSize tab(24, 170);
    EXPECT_EQ(handle_edge_position(screen, tab, std::nullopt), QPoint(1896, 20 + 435));
    EXPECT_EQ(handle_edge_position(screen, tab, 300), QPoint(1896, 300));
    EXPECT_EQ(handle_edge_position(screen, tab, -50), QPoint(1896, 20));
    EXPECT_EQ(handle_edge_position(screen, tab, 5000), QPoint(1896, 1059 - 170));
    EXPECT_EQ(handle_edge_position(QRect(0, 0, 1920, 1041), tab, std::nullopt).y(), 435); // (1041-170)/2 down

    EXPECT_EQ(dragged_handle_y(screen, 170, 400, 4), 404);
    EXPECT_EQ(dragged_handle_y(screen, 170, 400, -1000), 20);
    EXPECT_EQ(dragged_handle_y(screen, 170, 400, 1000), 889);
}

} // namespace velmora::trevalix::ui::edge_placement_test
