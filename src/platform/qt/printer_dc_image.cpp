#include "platform/qt/printer_dc_image.h"

#include <cstring>
#include <stdexcept>

namespace velmora::platform {

RgbPixels rgb_pixels(const QImage& rgb)
{
    return RgbPixels{.width = rgb.width(),
                     .height = rgb.height(),
                     .stride = static_cast<int>(rgb.bytesPerLine()),
                     .bytes = std::span<const std::uint8_t>(rgb.constBits(), static_cast<std::size_t>(rgb.sizeInBytes()))};
}

QImage rgb_image(const RgbPixels& rgb)
{
    QImage copy(rgb.width, rgb.height, QImage::Format_RGB888);
    const auto row_bytes = static_cast<std::size_t>(rgb.width) * 3U;
    for (int row = 0; row < rgb.height; ++row) {
        std::memcpy(copy.scanLine(row), rgb.bytes.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(rgb.stride),
                    row_bytes);
    }
    return copy;
}

DeviceRect device_rect(const QRect& rect)
{
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

QRect qt_rect(const DeviceRect& rect)
{
    return QRect(rect.x, rect.y, rect.width, rect.height);
}

void draw_image(DeviceContext& context, const QImage& image, const QRect& target)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull()) {
        throw std::runtime_error("cannot convert the image to RGB");
    }
    context.draw_image(rgb_pixels(rgb), device_rect(target));
}

} // namespace velmora::platform
