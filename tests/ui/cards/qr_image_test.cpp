#include <string>

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include "core/qr_matrix.h"
#include "counter/process/app_log.h"
#include "support/log_capture.h"
#include "ui/cards/qr_image.h"

namespace velmora::ui {
namespace qr_image_test {

using detail::_qr_pixmap;
using detail::_safe_https;

// Every pixel of `image` matches the module it belongs to (whole squares of `cell`), quiet zone included.
void expect_drawn_from(const QImage& image, const core::QrMatrix& matrix, int cell)
{
    ASSERT_EQ(image.width(), matrix.size() * cell);
    ASSERT_EQ(image.height(), matrix.size() * cell);
    int mismatches = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb expected = matrix.dark(x / cell, y / cell) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            if ((image.pixel(x, y) & 0xffffff) != (expected & 0xffffff)) {
                ++mismatches;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

struct PixmapCase {
    std::string data;
    int size_px;
    int version;
    int cell;
    int side;
};

class QrPixmap : public ::testing::TestWithParam<PixmapCase> {};

TEST_P(QrPixmap, WholePixelModulesWithTwoModuleQuietZone)
{
    const PixmapCase& c = GetParam();
    const core::QrMatrix matrix = core::encode_qr(c.data, QR_POPUP_QUIET_ZONE);
    ASSERT_EQ(matrix.version(), c.version);
    ASSERT_EQ(matrix.size(), 17 + 4 * c.version + 4);

    const auto pixmap = _qr_pixmap(QString::fromStdString(c.data), c.size_px);
    ASSERT_TRUE(pixmap.has_value());
    const QImage image = pixmap->toImage();
    EXPECT_EQ(image.width(), c.side);
    EXPECT_EQ(image.height(), c.side);
    expect_drawn_from(image, matrix, c.cell);
    // The quiet zone: the first two module rows are white, the finder pattern starts dark right after them.
    EXPECT_EQ(image.pixel(2 * c.cell - 1, 2 * c.cell - 1) & 0xffffff, 0xffffffu);
    EXPECT_EQ(image.pixel(2 * c.cell, 2 * c.cell) & 0xffffff, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    SizesAndVersions, QrPixmap,
    ::testing::Values(
        // 234 px is 260 at the default font scale: a short link (version 1, 25 modules) gets 9 px modules.
        PixmapCase{"https://a.fr/c", 234, 1, 9, 225},
        // A longer link (version 3, 33 modules) gets 7 px modules.
        PixmapCase{"https://example.org/coupon/abc123xyz", 234, 3, 7, 231},
        // Below the matrix side: one pixel per module, the image larger than asked.
        PixmapCase{"https://a.fr/c", 10, 1, 1, 25},
        // The substitution card's QR icon: 26 px for 25 modules.
        PixmapCase{"https://a.fr/c", 26, 1, 1, 25}));

TEST(QrPixmapFailure, DataThatCannotBeEncodedGivesNothingAndADebugLine)
{
    velmora::testing::LogCapture log(counter::APP_LOGGER_NAME);
    EXPECT_FALSE(_qr_pixmap(QString(), 234).has_value());
    EXPECT_FALSE(_qr_pixmap(QString(3000, QLatin1Char('a')), 234).has_value());
    const auto lines = log.messages_starting(spdlog::level::debug, "[QR] ");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("too long"), std::string::npos);
}

TEST(SafeHttps, AcceptsOnlyHttpsLinksOfAtMost300Characters)
{
    const std::string base = "https://example.org/";
    const std::string exactly_300 = base + std::string(300 - base.size(), 'a');
    struct Case {
        nlohmann::json url;
        QString expected;
    };
    const Case cases[] = {
        {nullptr, ""},
        {"", ""},
        {"   \t ", ""},
        {"  https://example.org/x \n", "https://example.org/x"},
        {"http://example.org/x", ""},
        {"HTTPS://example.org/x", ""},
        {"javascript:alert(1)", ""},
        {"file:///etc/passwd", ""},
        {exactly_300, QString::fromStdString(exactly_300)},
        {exactly_300 + "b", ""},
        {42, ""},
        {false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_safe_https(c.url), c.expected) << c.url.dump();
    }
}

} // namespace
} // namespace velmora::ui
