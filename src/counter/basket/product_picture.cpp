#include "counter/basket/product_picture.h"

#include <cstring>
#include <exception>
#include <stdexcept>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "core/http.h"
#include "core/http_url.h"
#include "core/log.h"
#include "core/text_cap.h"
#include "counter/process/app_log.h"

namespace velmora::counter {
namespace {

RgbaPicture decode_picture(const std::string& body, std::size_t max_bytes)
{
    if (body.size() > max_bytes) {
        throw std::runtime_error("picture of " + std::to_string(body.size()) + " bytes refused");
    }
    QByteArray bytes = QByteArray::fromRawData(body.data(), static_cast<qsizetype>(body.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > IMAGE_MAX_SIDE || size.height() > IMAGE_MAX_SIDE)) {
        throw std::runtime_error("picture of " + std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                                 " pixels refused");
    }
    QImage image = reader.read();
    if (image.isNull()) {
        throw std::runtime_error("cannot identify image: " + reader.errorString().toStdString());
    }
    if (image.width() > IMAGE_MAX_SIDE || image.height() > IMAGE_MAX_SIDE) {
        throw std::runtime_error("picture too large");
    }
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    RgbaPicture picture{.width = rgba.width(), .height = rgba.height(), .rgba = {}};
    const auto row_bytes = static_cast<std::size_t>(rgba.width()) * 4;
    picture.rgba.resize(row_bytes * static_cast<std::size_t>(rgba.height()));
    for (int y = 0; y < rgba.height(); ++y) {
        std::memcpy(picture.rgba.data() + row_bytes * static_cast<std::size_t>(y), rgba.constScanLine(y), row_bytes);
    }
    return picture;
}

} // namespace

std::optional<RgbaPicture> download_image_sync(const core::HttpClient& http, const std::string& url,
                                               std::size_t max_bytes)
{
    try {
        const auto parts = core::parse_url(url);
        if (!parts || (parts->scheme != "http" && parts->scheme != "https")) {
            throw std::runtime_error("only http and https pictures are fetched");
        }
        core::HttpRequest request;
        request.url = url;
        request.connect_timeout_seconds = IMAGE_FETCH_TIMEOUT;
        request.read_timeout_seconds = IMAGE_FETCH_TIMEOUT;
        request.follow_redirects = true;
        request.max_redirects = IMAGE_MAX_REDIRECTS;
        request.body_limit = core::BodyLimit{.max_bytes = max_bytes, .past = core::BodyLimit::Past::Fail};
        const core::HttpResponse response = http.send(request);
        if (response.error != core::HttpErrorKind::None) {
            throw std::runtime_error(std::string(core::to_string(response.error)) + ": " + response.error_text);
        }
        if (response.status >= 400) {
            return std::nullopt;
        }
        return decode_picture(response.body, max_bytes);
    } catch (const std::exception& error) {
        core::logger(APP_LOGGER_NAME)->debug("[IMG] Download error: {}", core::capped_for_log(error.what()));
    } catch (...) {
        core::logger(APP_LOGGER_NAME)->debug("[IMG] Download error: {}", "unknown error");
    }
    return std::nullopt;
}

QImage pil_to_qimage(const RgbaPicture& img)
{
    const auto row_bytes = static_cast<std::size_t>(img.width) * 4;
    if (img.width <= 0 || img.height <= 0 || img.rgba.size() != row_bytes * static_cast<std::size_t>(img.height)) {
        return {};
    }
    const QImage view(img.rgba.data(), img.width, img.height, static_cast<qsizetype>(row_bytes),
        QImage::Format_RGBA8888);
    return view.copy();
}

} // namespace velmora::counter
