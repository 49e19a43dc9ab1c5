#include "platform/win32/win32_screen_capture.h"

#include <gtest/gtest.h>

#include "fixture/fixture_layout.h"
#include "fixture_process.h"

namespace velmora::platform::win32 {
namespace win32_screen_capture_test {

using win32_test::FixtureProcess;

// 0x00BBGGRR as GDI paints it, 0xFFRRGGBB as the capture gives it.
std::uint32_t captured_colour(unsigned colour_ref)
{
    return 0xFF000000U | (colour_ref & 0xFFU) << 16U | (colour_ref & 0xFF00U) | (colour_ref >> 16U & 0xFFU);
}

// Every pixel of the rectangle, or the first pixel that differs from `expected`.
std::optional<std::pair<int, int>> first_other_pixel(const ScreenPixels& captured, std::uint32_t expected, int left,
                                                     int top, int right, int bottom)
{
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (captured.at(x, y) != expected) {
                return std::pair{x, y};
            }
        }
    }
    return std::nullopt;
}

TEST(Win32ScreenCapture, HoldsTheColoursTheFixturePaintedInBothHalvesOfItsClientArea)
{
    const FixtureProcess fixture;
    const HWND billing = fixture.billing_window();
    ASSERT_NE(billing, nullptr);
    SetWindowPos(billing, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    RedrawWindow(billing, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT client{};
    GetClientRect(billing, &client);
    POINT origin{0, 0};
    ClientToScreen(billing, &origin);

    // A band across the top of the client area, above the controls, over both halves.
    const int half = client.right / 2;
    const ScreenRect band{origin.x + 8, origin.y + 8, origin.x + client.right - 8, origin.y + 40};
    const Win32ScreenCapture screen;
    const auto captured = screen.capture(band);
    ASSERT_TRUE(captured.has_value());
    ASSERT_EQ(captured->width, band.width());
    ASSERT_EQ(captured->height, band.height());
    ASSERT_EQ(captured->pixels.size(), static_cast<std::size_t>(band.width() * band.height()));
    const int split = half - 8;
    EXPECT_EQ(first_other_pixel(*captured, captured_colour(fixture::LEFT_COLOUR), 0, 0, split, band.height()),
              std::nullopt);
    EXPECT_EQ(first_other_pixel(*captured, captured_colour(fixture::RIGHT_COLOUR), split, 0, band.width(),
                                band.height()),
              std::nullopt);
}

TEST(Win32ScreenCapture, PixelsOffTheScreenAreBlackBesideThoseOnItAndAnEmptyAreaGivesNothing)
{
    const FixtureProcess fixture;
    const HWND billing = fixture.billing_window();
    ASSERT_NE(billing, nullptr);
    // The billing window moved against the screen's left edge, so that a rectangle straddling that edge holds
    // painted pixels on the screen.
    SetWindowPos(billing, HWND_TOPMOST, 0, fixture::BILLING_TOP, 0, 0, SWP_NOSIZE);
    RedrawWindow(billing, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    POINT origin{0, 0};
    ClientToScreen(billing, &origin);
    ASSERT_GE(origin.x, 0);

    const Win32ScreenCapture screen;
    const int off = 12;
    const ScreenRect straddling{-off, origin.y + 10, origin.x + 40, origin.y + 30};
    const auto captured = screen.capture(straddling);
    ASSERT_TRUE(captured.has_value());
    ASSERT_EQ(captured->pixels.size(), static_cast<std::size_t>(straddling.width() * straddling.height()));
    EXPECT_EQ(first_other_pixel(*captured, 0xFF000000U, 0, 0, off, straddling.height()), std::nullopt);
    EXPECT_EQ(first_other_pixel(*captured, captured_colour(fixture::LEFT_COLOUR), off + origin.x, 0,
                                straddling.width(), straddling.height()),
              std::nullopt);

    const auto size = screen.primary_screen_size();
    ASSERT_TRUE(size.has_value());
    EXPECT_GE(size->width, fixture::BILLING_WIDTH);
    const auto beyond = screen.capture(ScreenRect{size->width, size->height, size->width + 5, size->height + 5});
    ASSERT_TRUE(beyond.has_value());
    EXPECT_EQ(first_other_pixel(*beyond, 0xFF000000U, 0, 0, 5, 5), std::nullopt);

    EXPECT_FALSE(screen.capture(ScreenRect{10, 10, 10, 50}).has_value());
    EXPECT_FALSE(screen.capture(ScreenRect{10, 10, 5, 50}).has_value());
}

} // namespace win32_screen_capture_test
} // namespace velmora::platform::win32
