#include "platform/qt/screen_pixels_capture.h"

#include <gtest/gtest.h>

namespace velmora::platform {
namespace screen_pixels_capture_test {

// Gives the asked rectangle with each pixel telling its screen position, or a buffer of another size.
class PositionPixels final : public RectangleCapture {
public:
    explicit PositionPixels(int size_error = 0) : size_error_(size_error) {}

    std::optional<ScreenPixels> capture(const ScreenRect& area) const override
    {
        last_area = area;
        ScreenPixels captured{area.width() + size_error_, area.height(), {}};
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.left + captured.width; ++x) {
                captured.pixels.push_back(0xFF000000U | static_cast<std::uint32_t>(x) << 16U |
                                          static_cast<std::uint32_t>(y) << 8U | 0x33U);
            }
        }
        return captured;
    }
    std::optional<ScreenSize> primary_screen_size() const override { return ScreenSize{1280, 1024}; }

    mutable ScreenRect last_area{};

private:
    int size_error_;
};

TEST(ScreenPixelsCapture, TurnsTheCapturedRowsIntoAnImageOfTheAreaAndItsScreenSize)
{
    const auto pixels = std::make_shared<PositionPixels>();
    const ScreenPixelsCapture screen(pixels);
    const auto image = screen.capture(QRect(10, 20, 7, 5));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(pixels->last_area, (ScreenRect{10, 20, 17, 25}));
    ASSERT_EQ(image->size(), QSize(7, 5));
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{6, 0}, std::pair{0, 4}, std::pair{3, 2}, std::pair{6, 4}}) {
        EXPECT_EQ(image->pixel(x, y), qRgb(10 + x, 20 + y, 0x33)) << x << "," << y;
    }
    EXPECT_EQ(screen.primary_screen_size(), QSize(1280, 1024));
}

TEST(ScreenPixelsCapture, NothingForAnEmptyAreaOrABufferOfTheWrongSize)
{
    EXPECT_FALSE(ScreenPixelsCapture(std::make_shared<PositionPixels>()).capture(QRect(0, 0, 0, 5)).has_value());
    EXPECT_FALSE(ScreenPixelsCapture(std::make_shared<PositionPixels>(1)).capture(QRect(0, 0, 4, 4)).has_value());
}

} // namespace screen_pixels_capture_test
} // namespace velmora::platform
