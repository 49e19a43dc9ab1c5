#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <gtest/gtest.h>

#include "core/http.h"
#include "counter/basket/product_picture.h"
#include "counter/process/app_log.h"
#include "support/fake_server.h"
#include "support/log_capture.h"

namespace velmora::counter {
namespace product_picture_test {

using velmora::testing::FakeServer;
using velmora::testing::LogCapture;
using velmora::testing::ScriptedAnswer;

// A 3 × 2 picture with one half-transparent and one fully transparent pixel.
QImage sample_picture()
{
    QImage image(3, 2, QImage::Format_RGBA8888);
    image.fill(QColor(10, 20, 30, 255));
    image.setPixelColor(1, 0, QColor(200, 100, 50, 128));
    image.setPixelColor(2, 1, QColor(0, 0, 0, 0));
    return image;
}

std::string encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

std::vector<std::string> image_errors(const LogCapture& capture)
{
    return capture.messages_starting(spdlog::level::debug, "[IMG] Download error: ");
}

class ProductPictureDownload : public ::testing::Test {
protected:
    FakeServer server;
    core::HttpClient http;
    LogCapture capture{APP_LOGGER_NAME};
};

TEST_F(ProductPictureDownload, DecodesPngKeepingAlphaAndConvertsLosslesslyToQImage)
{
    const QImage source = sample_picture();
    server.answer("GET", "/static/images_detourees/3400930000001.png",
        ScriptedAnswer::text(encoded(source, "PNG"), 200, "image/png"));

    const auto picture = download_image_sync(http, server.url("/static/images_detourees/3400930000001.png"));
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 3);
    EXPECT_EQ(picture->height, 2);
    ASSERT_EQ(picture->rgba.size(), 3u * 2u * 4u);
    // Pixel (1, 0), in RGBA order.
    EXPECT_EQ(picture->rgba[4], 200);
    EXPECT_EQ(picture->rgba[7], 128);

    const QImage image = pil_to_qimage(*picture);
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.hasAlphaChannel());
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(image.pixelColor(x, y), source.pixelColor(x, y)) << x << "," << y;
        }
    }
    EXPECT_TRUE(image_errors(capture).empty());
}

TEST_F(ProductPictureDownload, PictureWithoutAlphaBecomesOpaque)
{
    QImage source(4, 4, QImage::Format_RGB32);
    source.fill(QColor(1, 2, 3));
    server.answer("GET", "/p.bmp", ScriptedAnswer::text(encoded(source, "BMP"), 200, "image/bmp"));

    const auto picture = download_image_sync(http, server.url("/p.bmp"));
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(pil_to_qimage(*picture).pixelColor(2, 2), QColor(1, 2, 3, 255));
}

// A status of 400 or above gives nothing without a log line; every other failure logs the debug line.
TEST_F(ProductPictureDownload, FailuresGiveNothingAndLogOnlyWhatIsNotAnErrorStatus)
{
    server.answer("GET", "/gone.png", ScriptedAnswer::empty(404));
    server.answer("GET", "/broken.png", ScriptedAnswer::text("<html>oops</html>", 500, "text/html"));
    server.answer("GET", "/page.png", ScriptedAnswer::text("<html>error page</html>", 200, "text/html"));
    server.answer("GET", "/empty.png", ScriptedAnswer::text("", 200, "image/png"));
    server.answer("GET", "/huge.png",
        ScriptedAnswer::text(encoded(QImage(IMAGE_MAX_SIDE + 1, 1, QImage::Format_RGB32), "PNG"), 200, "image/png"));

    struct Case {
        std::string url;
        bool logged;
    };
    const Case cases[] = {
        {server.url("/gone.png"), false},
        {server.url("/broken.png"), false},
        {server.url("/page.png"), true},
        {server.url("/empty.png"), true},
        {server.url("/huge.png"), true},
        {"http://127.0.0.1:1/unreachable.png", true},
        {"file:///etc/hostname", true},
        {"ftp://127.0.0.1/p.png", true},
        {"not a url", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const std::size_t before = image_errors(capture).size();
        EXPECT_FALSE(download_image_sync(http, c.url).has_value());
        EXPECT_EQ(image_errors(capture).size(), before + (c.logged ? 1 : 0));
    }
    EXPECT_EQ(server.requests_to("GET", "/gone.png").size(), 1u);
}

// A picture at the bound is decoded; one byte more ends the transfer as soon as it arrives, nothing of it kept,
// rather than being refused once whole.
TEST_F(ProductPictureDownload, APictureOverTheBoundEndsItsTransfer)
{
    constexpr std::size_t BOUND = 64 * 1024;
    std::string at_bound = encoded(sample_picture(), "PNG");
    at_bound.resize(BOUND, '\0'); // the reader stops at the picture's end
    server.answer("GET", "/at.png", ScriptedAnswer::text(at_bound, 200, "image/png"));
    server.answer("GET", "/over.png", ScriptedAnswer::text(at_bound + '\0', 200, "image/png"));

    EXPECT_TRUE(download_image_sync(http, server.url("/at.png"), BOUND).has_value());
    EXPECT_TRUE(image_errors(capture).empty());

    EXPECT_FALSE(download_image_sync(http, server.url("/over.png"), BOUND).has_value());
    EXPECT_EQ(image_errors(capture), std::vector<std::string>{"[IMG] Download error: too-large: answer body over "
                                                              + std::to_string(BOUND) + " bytes"});
}

// The main server's token goes only to its own paths: a picture redirected elsewhere never carries it, and a
// redirect loop ends after a few hops.
TEST_F(ProductPictureDownload, FollowsFewRedirectsAndNeverCarriesTheMainServerTokenElsewhere)
{
    FakeServer elsewhere;
    elsewhere.answer("GET", "/p.png", ScriptedAnswer::text(encoded(sample_picture(), "PNG"), 200, "image/png"));
    http.add_hook(server.base_url(), core::HttpHook{
                                         .before = [](core::HttpRequest& request) {
                                             request.headers.set("X-Api-Token", "secret-token");
                                         },
                                         .after = {},
                                     });
    server.redirect("GET", "/static/moved.png", elsewhere.url("/p.png"));
    server.redirect("GET", "/loop.png", "/loop.png");

    EXPECT_TRUE(download_image_sync(http, server.url("/static/moved.png")).has_value());
    ASSERT_EQ(elsewhere.requests_to("GET", "/p.png").size(), 1u);
    EXPECT_FALSE(elsewhere.requests_to("GET", "/p.png")[0].header("X-Api-Token").has_value());

    EXPECT_FALSE(download_image_sync(http, server.url("/loop.png")).has_value());
    EXPECT_EQ(server.requests_to("GET", "/loop.png").size(), static_cast<std::size_t>(IMAGE_MAX_REDIRECTS + 1));
}

TEST(PilToQImage, PixelsThatDoNotMatchTheSizeGiveANullImage)
{
    EXPECT_TRUE(pil_to_qimage(RgbaPicture{.width = 2, .height = 2, .rgba = std::vector<std::uint8_t>(15)}).isNull());
    EXPECT_TRUE(pil_to_qimage(RgbaPicture{}).isNull());
}

} // namespace
} // namespace velmora::counter
