#pragma once

// The screen of the simulated desk: its screen image, cropped to the captured rectangle.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <QImage>
#include <QRect>
#include <QSize>

#include "core/clock.h"
#include "platform/desk/desk.h"
#include "platform/file_signature.h"
#include "platform/qt/screen_capture.h"

namespace velmora::platform {

// Crops the desk's screen image, placed at the screen's origin. The screen is the size the desk states, or
// the image's size; screen pixels the image does not cover are black. The decoded image is kept until the
// desk names another file or the file's status no longer vouches for it (platform/file_signature.h).
class DeskScreenCapture final : public ScreenCapture {
public:
    // `clock` (its wall time) dates the image's decoding; the machine's clock when null.
    explicit DeskScreenCapture(std::shared_ptr<const DeskSource> source,
                               std::shared_ptr<const core::Clock> clock = nullptr);

    std::optional<QImage> capture(const QRect& area) const override;
    std::optional<QSize> primary_screen_size() const override;

private:
    struct LoadedImage {
        std::filesystem::path path;
        // The file's status just before it was decoded, and the wall time then.
        FileStatus status;
        double read_wall_s = 0.0;
        // The file's bytes, which tell an unchanged file when its status cannot.
        std::string bytes;
        QImage image;
    };

    // Reads the image file again and decodes it unless its bytes are those of the image kept. Under the lock.
    void reload(const std::filesystem::path& file, const FileStatus& status, double wall_s) const;
    // The desk's screen image (null image when none or unreadable) and the screen size.
    std::pair<QImage, std::optional<QSize>> screen() const;

    std::shared_ptr<const DeskSource> source_;
    std::shared_ptr<const core::Clock> clock_;
    mutable std::mutex mutex_;
    mutable std::optional<LoadedImage> loaded_;
};

} // namespace velmora::platform
