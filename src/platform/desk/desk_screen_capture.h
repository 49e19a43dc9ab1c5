#pragma once

// The screen of the simulated desk: its screen image, cropped to the captured rectangle.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <QImage>
#include <QRect>
#include <QSize>

#include "platform/desk/desk.h"
#include "platform/qt/screen_capture.h"

namespace velmora::platform {

// Crops the desk's screen image, placed at the screen's origin. The screen is the size the desk states, or
// the image's size; screen pixels the image does not cover are black. The decoded image is kept until the
// desk names another file or the file changes on disk.
class DeskScreenCapture final : public ScreenCapture {
public:
    explicit DeskScreenCapture(std::shared_ptr<const DeskSource> source);

    std::optional<QImage> capture(const QRect& area) const override;
    std::optional<QSize> primary_screen_size() const override;

private:
    struct LoadedImage {
        std::filesystem::path path;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified;
        QImage image;
    };

    // The desk's screen image (null image when none or unreadable) and the screen size.
    std::pair<QImage, std::optional<QSize>> screen() const;

    std::shared_ptr<const DeskSource> source_;
    mutable std::mutex mutex_;
    mutable std::optional<LoadedImage> loaded_;
};

} // namespace velmora::platform
