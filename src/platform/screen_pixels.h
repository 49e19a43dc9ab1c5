#pragma once

// Capture of a rectangle of the primary screen as plain pixels, free of Qt: what the Windows side gives
// (BitBlt and GetDIBits into a 32-bit buffer) and what the Qt adapter (qt/screen_pixels_capture.h) turns into an
// image.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/window_types.h"

namespace velmora::platform {

// A captured rectangle: `width` times `height` pixels, rows from top to bottom, each pixel 0xFFRRGGBB.
struct ScreenPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels{};

    std::uint32_t at(int x, int y) const
    {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

struct ScreenSize {
    int width = 0;
    int height = 0;
    bool operator==(const ScreenSize&) const = default;
};

// Every call is safe from any thread and never throws.
class RectangleCapture {
public:
    virtual ~RectangleCapture() = default;

    // The pixels of `area` (coordinates of the primary screen, right and bottom exclusive); pixels outside the
    // screen come out black. Nothing when the area is empty or the screen cannot be read.
    virtual std::optional<ScreenPixels> capture(const ScreenRect& area) const = 0;

    // The primary screen's size in pixels; nothing when unknown.
    virtual std::optional<ScreenSize> primary_screen_size() const = 0;
};

} // namespace velmora::platform
