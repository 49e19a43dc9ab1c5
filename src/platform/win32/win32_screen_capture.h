#pragma once

// A rectangle of the primary screen through GDI: the screen's device context copied by BitBlt into a bitmap
// that GetDIBits reads as 32-bit pixels. Only the part of the rectangle on the screen is copied; the rest stays
// black.

#include "platform/screen_pixels.h"

namespace velmora::platform::win32 {

class Win32ScreenCapture final : public RectangleCapture {
public:
    std::optional<ScreenPixels> capture(const ScreenRect& area) const override;
    std::optional<ScreenSize> primary_screen_size() const override;
};

} // namespace velmora::platform::win32
