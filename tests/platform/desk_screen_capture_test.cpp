#include "platform/desk/desk_screen_capture.h"

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "support/sim_desk.h"

namespace velmora::platform {
namespace desk_screen_capture_test {

using velmora::testing::SimDesk;

// Every pixel of the screen image tells its own position.
QImage position_image(int width, int height, int blue)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb(x * 5, y * 5, blue));
        }
    }
    return image;
}

class DeskScreenCaptureTest : public ::testing::Test {
protected:
    SimDesk sim_;
    DeskScreenCapture screen_{std::make_shared<const DeskSource>()};
};

TEST_F(DeskScreenCaptureTest, NothingWithoutScreenImageOrForAnEmptyArea)
{
    EXPECT_FALSE(screen_.capture(QRect(0, 0, 10, 10)).has_value());
    EXPECT_FALSE(screen_.primary_screen_size().has_value());

    sim_.set_screen_image(position_image(40, 30, 77));
    ASSERT_TRUE(sim_.write());
    EXPECT_FALSE(screen_.capture(QRect(5, 5, 0, 10)).has_value());

    sim_.set_section("screen", {{"image", "missing.png"}});
    ASSERT_TRUE(sim_.write());
    EXPECT_FALSE(screen_.capture(QRect(0, 0, 10, 10)).has_value());
}

TEST_F(DeskScreenCaptureTest, CropsTheScreenWithBlackOutsideIt)
{
    const QImage image = position_image(40, 30, 77);
    sim_.set_screen_image(image);
    ASSERT_TRUE(sim_.write());
    EXPECT_EQ(screen_.primary_screen_size(), QSize(40, 30));

    struct Case {
        QRect area;
        QPoint inside;  // a pixel of the capture that shows the screen
        QPoint outside; // a pixel of the capture beyond the screen, or (-1, -1)
    };
    const QRgb black = qRgb(0, 0, 0);
    for (const Case& c : {Case{QRect(10, 5, 8, 6), {7, 5}, {-1, -1}},
                          Case{QRect(-5, -4, 10, 10), {5, 4}, {4, 3}},
                          Case{QRect(35, 25, 10, 10), {4, 4}, {5, 5}},
                          Case{QRect(50, 50, 4, 4), {-1, -1}, {0, 0}}}) {
        const auto shot = screen_.capture(c.area);
        ASSERT_TRUE(shot.has_value());
        EXPECT_EQ(shot->size(), c.area.size()) << "the capture has the size asked for";
        if (c.inside.x() >= 0) {
            const QPoint on_screen = c.area.topLeft() + c.inside;
            EXPECT_EQ(shot->pixel(c.inside), image.pixel(on_screen)) << c.area.x() << "," << c.area.y();
            EXPECT_EQ(shot->pixel(0, 0) == black, !QRect(0, 0, 40, 30).contains(c.area.topLeft()));
        }
        if (c.outside.x() >= 0) {
            EXPECT_EQ(shot->pixel(c.outside), black) << c.area.x() << "," << c.area.y();
        }
    }
}

TEST_F(DeskScreenCaptureTest, StatedScreenLargerThanImageIsBlackBeyondTheImage)
{
    sim_.set_screen_image(position_image(20, 20, 9));
    sim_.set_section("screen", {{"image", sim_.document()["screen"]["image"]}, {"width", 100}, {"height", 50}});
    ASSERT_TRUE(sim_.write());
    EXPECT_EQ(screen_.primary_screen_size(), QSize(100, 50));
    const auto shot = screen_.capture(QRect(15, 15, 10, 10));
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(shot->pixel(4, 4), qRgb(95, 95, 9));
    EXPECT_EQ(shot->pixel(5, 5), qRgb(0, 0, 0));
}

// A capture shares the decoded screen's pixels: it keeps them when the screen changes, and a write to it never
// reaches the screen or the next capture.
TEST_F(DeskScreenCaptureTest, RewrittenDeskShowsTheNewScreen)
{
    sim_.set_screen_image(position_image(40, 30, 77));
    ASSERT_TRUE(sim_.write());
    std::optional<QImage> first = screen_.capture(QRect(2, 3, 4, 4));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->pixel(0, 0), qRgb(10, 15, 77));
    ASSERT_EQ(first->pixel(3, 3), qRgb(25, 30, 77));
    first->setPixel(0, 0, qRgb(1, 2, 3));
    EXPECT_EQ(screen_.capture(QRect(2, 3, 4, 4))->pixel(0, 0), qRgb(10, 15, 77));
    const std::optional<QImage> kept = screen_.capture(QRect(2, 3, 4, 4));

    sim_.set_screen_image(position_image(64, 48, 200));
    ASSERT_TRUE(sim_.write());
    EXPECT_EQ(screen_.primary_screen_size(), QSize(64, 48));
    EXPECT_EQ(screen_.capture(QRect(2, 3, 4, 4))->pixel(0, 0), qRgb(10, 15, 200));
    EXPECT_EQ(kept->pixel(3, 3), qRgb(25, 30, 77));
    EXPECT_EQ(first->pixel(0, 0), qRgb(1, 2, 3));
}

TEST_F(DeskScreenCaptureTest, ImageRewrittenInPlaceIsDecodedAgain)
{
    sim_.set_screen_image(position_image(40, 30, 77));
    ASSERT_TRUE(sim_.write());
    ASSERT_EQ(screen_.capture(QRect(0, 0, 1, 1))->pixel(0, 0), qRgb(0, 0, 77));

    // Same desk file, same image name, new pixels and size.
    const auto image_path = sim_.folder() / sim_.document()["screen"]["image"].get<std::string>();
    ASSERT_TRUE(position_image(41, 30, 12).save(QString::fromStdString(image_path.string()), "PNG"));
    EXPECT_EQ(screen_.capture(QRect(0, 0, 1, 1))->pixel(0, 0), qRgb(0, 0, 12));

    // The same size and modification time, as a coarse clock stamps two writes within one tick (a bitmap's size
    // depends on its dimensions only).
    ASSERT_TRUE(position_image(41, 30, 13).save(QString::fromStdString(image_path.string()), "BMP"));
    const auto stamp = std::filesystem::last_write_time(image_path);
    EXPECT_EQ(screen_.capture(QRect(0, 0, 1, 1))->pixel(0, 0), qRgb(0, 0, 13));
    const auto size = std::filesystem::file_size(image_path);
    ASSERT_TRUE(position_image(41, 30, 14).save(QString::fromStdString(image_path.string()), "BMP"));
    ASSERT_EQ(std::filesystem::file_size(image_path), size);
    std::filesystem::last_write_time(image_path, stamp);
    EXPECT_EQ(screen_.capture(QRect(0, 0, 1, 1))->pixel(0, 0), qRgb(0, 0, 14));
}

} // namespace
} // namespace velmora::platform
