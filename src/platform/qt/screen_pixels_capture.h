#pragma once

// The screen capture the program uses (QImage out, see screen_capture.h) over a Qt-free rectangle capture.

#include <memory>

#include "platform/qt/screen_capture.h"
#include "platform/screen_pixels.h"

namespace velmora::platform {

class ScreenPixelsCapture final : public ScreenCapture {
public:
    explicit ScreenPixelsCapture(std::shared_ptr<const RectangleCapture> pixels);

    std::optional<QImage> capture(const QRect& area) const override;
    std::optional<QSize> primary_screen_size() const override;

private:
    std::shared_ptr<const RectangleCapture> pixels_;
};

} // namespace velmora::platform
