#include "platform/qt/screen_pixels_capture.h"

#include <cstring>
#include <utility>

namespace velmora::platform {

ScreenPixelsCapture::ScreenPixelsCapture(std::shared_ptr<const RectangleCapture> pixels) : pixels_(std::move(pixels))
{
}

std::optional<QImage> ScreenPixelsCapture::capture(const QRect& area) const
{
    if (area.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<ScreenPixels> captured =
        pixels_->capture(ScreenRect{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()});
    if (!captured || captured->width != area.width() || captured->height != area.height() ||
        captured->pixels.size() !=
            static_cast<std::size_t>(captured->width) * static_cast<std::size_t>(captured->height)) {
        return std::nullopt;
    }
    QImage image(captured->width, captured->height, QImage::Format_RGB32);
    if (image.isNull()) {
        return std::nullopt;
    }
    const auto row_bytes = static_cast<std::size_t>(captured->width) * sizeof(std::uint32_t);
    for (int y = 0; y < captured->height; ++y) {
        std::memcpy(image.scanLine(y), &captured->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(captured->width)],
                    row_bytes);
    }
    return image;
}

std::optional<QSize> ScreenPixelsCapture::primary_screen_size() const
{
    const std::optional<ScreenSize> size = pixels_->primary_screen_size();
    if (!size) {
        return std::nullopt;
    }
    return QSize(size->width, size->height);
}

} // namespace velmora::platform
