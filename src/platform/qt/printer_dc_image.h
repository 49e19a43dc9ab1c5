#pragma once

// A Qt image drawn on a printer device context.

#include <QImage>
#include <QRect>

#include "platform/printer_dc.h"

namespace velmora::platform {

// The pixels of an image of format QImage::Format_RGB888, valid while `rgb` lives unchanged.
RgbPixels rgb_pixels(const QImage& rgb);
// A copy of the pixels as an image of format QImage::Format_RGB888.
QImage rgb_image(const RgbPixels& rgb);
DeviceRect device_rect(const QRect& rect);
QRect qt_rect(const DeviceRect& rect);

// Draws `image`, converted to 24-bit RGB, into `target`. Throws std::runtime_error when it cannot be converted.
void draw_image(DeviceContext& context, const QImage& image, const QRect& target);

} // namespace velmora::platform
