#pragma once

// Capture of a rectangle of the primary screen as a Qt image, as the panel's OCR reads it. The Qt-free capture
// is platform/screen_pixels.h; qt/screen_pixels_capture.h turns one into the other.

#include <optional>

#include <QImage>
#include <QRect>
#include <QSize>

namespace velmora::platform {

// Every call is safe from any thread and never throws.
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;

    // The pixels of `area` (screen coordinates of the primary screen) as a colour image of exactly
    // area.size(); pixels outside the screen come out black. Nothing when the screen cannot be captured or
    // the area is empty.
    virtual std::optional<QImage> capture(const QRect& area) const = 0;

    // Size of the primary screen in pixels; nothing when unknown.
    virtual std::optional<QSize> primary_screen_size() const = 0;
};

} // namespace velmora::platform
