#pragma once

// Capture of a rectangle of the primary screen, and its stand-in that crops the simulated desk's screen image.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <QImage>
#include <QRect>
#include <QSize>

#include "platform/desk.h"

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
