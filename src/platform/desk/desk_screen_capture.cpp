#include "platform/desk/desk_screen_capture.h"

#include <cstddef>
#include <memory>

#include <QByteArrayView>
#include <QPainter>
#include <QString>

#include "core/files.h"
#include "core/log.h"

namespace velmora::platform {

namespace {

// A screen image of the desk: a full screen in any format the desk writes (an uncompressed one included).
constexpr std::size_t SCREEN_IMAGE_MAX_BYTES = std::size_t {64} << 20U;

// The area of a 32-bit image without copying its pixels: a read-only image over the screen image's rows, which
// holds a reference to them until its last copy goes (a write to it would copy them first). The screen image
// may be replaced meanwhile; the capture keeps the pixels it was taken from.
QImage shared_area(const QImage& image, const QRect& area)
{
    auto owner = std::make_unique<QImage>(image);
    const uchar* first = owner->constBits() + static_cast<qsizetype>(area.top()) * owner->bytesPerLine()
        + static_cast<qsizetype>(area.left()) * 4;
    QImage view(
        first, area.width(), area.height(), owner->bytesPerLine(), owner->format(),
        [](void* held) { const std::unique_ptr<QImage> owned(static_cast<QImage*>(held)); }, owner.get());
    if (view.isNull()) {
        // Not made: the cleanup will never run, the owner stays ours.
        return image.copy(area);
    }
    static_cast<void>(owner.release()); // the view's cleanup deletes it
    return view;
}

} // namespace

DeskScreenCapture::DeskScreenCapture(std::shared_ptr<const DeskSource> source, std::shared_ptr<const core::Clock> clock)
    : source_(std::move(source)), clock_(clock ? std::move(clock) : std::make_shared<const core::SystemClock>())
{ }

void DeskScreenCapture::reload(const std::filesystem::path& file, const FileStatus& status, double wall_s) const
{
    auto bytes = core::read_file_bytes(file, SCREEN_IMAGE_MAX_BYTES).value_or(std::string());
    if (loaded_ && loaded_->path == file && loaded_->bytes == bytes) {
        // Looked at again while its status could not vouch for it, and unchanged: not decoded again.
        loaded_->status = status;
        loaded_->read_wall_s = wall_s;
        return;
    }
    const QImage decoded = QImage::fromData(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoded.isNull()) {
        core::logger("platform")->warn("screen image {} cannot be decoded", file.string());
    }
    loaded_ = LoadedImage {file, status, wall_s, std::move(bytes), decoded};
}

std::pair<QImage, std::optional<QSize>> DeskScreenCapture::screen() const
{
    const auto desk = source_->current();
    const DeskScreen& stated = desk->screen;

    QImage image;
    if (!stated.image.empty()) {
        const double wall_s = clock_->wall();
        if (const auto status = file_status(stated.image)) {
            const std::lock_guard lock(mutex_);
            if (!loaded_ || loaded_->path != stated.image
                || !unchanged_since_read(loaded_->status, loaded_->read_wall_s, *status)) {
                reload(stated.image, *status, wall_s);
            }
            image = loaded_->image;
        }
    }

    const int width = stated.width.value_or(image.width());
    const int height = stated.height.value_or(image.height());
    if (width <= 0 || height <= 0) {
        return {image, std::nullopt};
    }
    return {image, QSize(width, height)};
}

std::optional<QImage> DeskScreenCapture::capture(const QRect& area) const
{
    if (!area.isValid()) {
        return std::nullopt;
    }
    const auto [image, size] = screen();
    if (image.isNull() || !size) {
        return std::nullopt;
    }
    // The usual case, an area on the screen and on its image in the capture's own format: those pixels, shared.
    if (image.format() == QImage::Format_RGB32 && QRect(QPoint(0, 0), *size).contains(area)
        && image.rect().contains(area)) {
        return shared_area(image, area);
    }
    QImage shot(area.size(), QImage::Format_RGB32);
    if (shot.isNull()) {
        return std::nullopt;
    }
    shot.fill(Qt::black);
    const QRect visible = area.intersected(QRect(QPoint(0, 0), *size)).intersected(image.rect());
    if (!visible.isEmpty()) {
        QPainter painter(&shot);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(visible.topLeft() - area.topLeft(), image, visible);
    }
    return shot;
}

std::optional<QSize> DeskScreenCapture::primary_screen_size() const
{
    return screen().second;
}

} // namespace velmora::platform
