#include "counter/process/display_scale.h"

#include <limits>

#include <gtest/gtest.h>

namespace velmora::counter {
namespace display_scale_test {

TEST(ScaledSize, RoundsHalfToEvenAndNeverBelowOne)
{
    struct Case {
        double val;
        double scale;
        int expected;
    };
    const Case cases[] = {
        {10, 0.9, 9}, {5, 0.9, 4}, {15, 0.9, 14}, {25, 0.9, 22}, {1, 0.9, 1}, {0, 0.9, 1}, {0.5, 0.9, 1},
        {-8, 0.9, 1}, {25, 1.2, 30}, {25, 0.7, 18}, {7.5, 1.0, 8}, {6.5, 1.0, 6}, {300, 1.2, 360},
        {std::numeric_limits<double>::quiet_NaN(), 0.9, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.val << " at " << c.scale);
        EXPECT_EQ(scaled_size(c.val, c.scale), c.expected);
    }
}

TEST(NotifDisplayTime, ServedValuesAreReadAsWholeSecondsAndClamped)
{
    struct Case {
        nlohmann::json served;
        std::optional<int> expected_ms;
    };
    const Case cases[] = {
        {2, 5000},
        {120, 90000},
        {"45", 45000},
        {" 45 ", 45000},
        {"+12", 12000},
        {45.9, 45000},
        {-3.7, 5000},
        {true, 5000},
        {5, 5000},
        {90, 90000},
        {"99999999999999999999999", 90000},
        {"-99999999999999999999999", 5000},
        {1e300, 90000},
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"12.5", std::nullopt},
        {"12s", std::nullopt},
        {"1e3", std::nullopt},
        {"-", std::nullopt},
        {nlohmann::json::array({30}), std::nullopt},
        {nlohmann::json::object(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.served.dump());
        EXPECT_EQ(notif_display_ms_for(c.served), c.expected_ms);
    }
}

TEST(DisplayScale, StartsAtTheDefaults)
{
    const DisplayScale display;
    EXPECT_DOUBLE_EQ(display.font_scale(), 0.9);
    EXPECT_EQ(display.notif_display_ms(), 30000);
    EXPECT_EQ(display.s(25), 22);
}

TEST(DisplayScale, UnreadableDisplayTimeKeepsThePreviousValue)
{
    DisplayScale display;
    EXPECT_TRUE(display.set_notif_display_seconds(45));
    EXPECT_EQ(display.notif_display_ms(), 45000);
    for (const nlohmann::json& bad : {nlohmann::json(), nlohmann::json(""), nlohmann::json("12.5")}) {
        EXPECT_FALSE(display.set_notif_display_seconds(bad));
        EXPECT_EQ(display.notif_display_ms(), 45000);
    }
    EXPECT_FALSE(display.set_notif_display_seconds("45"));
    EXPECT_TRUE(display.set_notif_display_seconds(200));
    EXPECT_EQ(display.notif_display_ms(), 90000);
}

TEST(DisplayScale, ServedFontScaleIsClampedAndUsedBySizes)
{
    DisplayScale display;
    EXPECT_TRUE(display.set_font_scale(1.5));
    EXPECT_DOUBLE_EQ(display.font_scale(), 1.2);
    EXPECT_EQ(display.s(25), 30);
    EXPECT_TRUE(display.set_font_scale("0.5"));
    EXPECT_DOUBLE_EQ(display.font_scale(), 0.7);
    EXPECT_EQ(display.s(25), 18);
    EXPECT_FALSE(display.set_font_scale("large"));
    EXPECT_FALSE(display.set_font_scale(nullptr));
    EXPECT_DOUBLE_EQ(display.font_scale(), 0.7);
    EXPECT_TRUE(display.set_font_scale(1));
    EXPECT_EQ(display.s(10), 10);
}

} // namespace
} // namespace velmora::counter
