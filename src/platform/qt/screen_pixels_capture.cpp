#include "platform/qt/screen_pixels_capture.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace velmora::platform {

ScreenPixelsCapture::ScreenPixelsCapture(std::shared_ptr<const RectangleCapture> pixels) : pixels_(std::move(pixels))
{
}

std::optional<QImage> ScreenPixelsCapture::capture(const QRect& area) const
{
    if (area.isEmpty()) {
        return std::nullopt;
    }
    std::optional<ScreenPixels> captured = pixels_->capture(
        ScreenRect {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()});
    if (!captured || captured->width != area.width() || captured->height != area.height() ||
        captured->pixels.size() !=
            static_cast<std::size_t>(captured->width) * static_cast<std::size_t>(captured->height)) {
        return std::nullopt;
    }
    // The pixels are handed to the image, not copied: 0xFFRRGGBB words are the image's own 32-bit format.
    auto pixels = std::make_unique<std::vector<std::uint32_t>>(std::move(captured->pixels));
    QImage image(
        reinterpret_cast<const uchar*>(pixels->data()), captured->width, captured->height,
        static_cast<qsizetype>(captured->width) * static_cast<qsizetype>(sizeof(std::uint32_t)), QImage::Format_RGB32,
        [](void* held) {
            const std::unique_ptr<std::vector<std::uint32_t>> owned(static_cast<std::vector<std::uint32_t>*>(held));
        },
        pixels.get());
    if (image.isNull()) {
        return std::nullopt;
    }
    static_cast<void>(pixels.release()); // the image's cleanup deletes them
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
