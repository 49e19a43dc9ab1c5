#include "platform/desk/desk_screen_capture.h"

#include <memory>
#include <system_error>

#include <QPainter>
#include <QString>

#include "core/log.h"

namespace velmora::platform {

namespace {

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

DeskScreenCapture::DeskScreenCapture(std::shared_ptr<const DeskSource> source) : source_(std::move(source)) {}

std::pair<QImage, std::optional<QSize>> DeskScreenCapture::screen() const
{
    const auto desk = source_->current();
    const DeskScreen& stated = desk->screen;

    QImage image;
    if (!stated.image.empty()) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(stated.image, ec);
        const auto modified = ec ? std::filesystem::file_time_type() : std::filesystem::last_write_time(stated.image, ec);
        if (!ec) {
            const std::lock_guard lock(mutex_);
            if (!loaded_ || loaded_->path != stated.image || loaded_->size != size || loaded_->modified != modified) {
                QImage decoded(QString::fromStdString(stated.image.string()));
                if (decoded.isNull()) {
                    core::logger("platform")->warn("screen image {} cannot be decoded", stated.image.string());
                }
                loaded_ = LoadedImage{stated.image, size, modified, std::move(decoded)};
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
