// A detached thread of ours writes the pixels of two images Qt allocated, with no hand-over; it ends and the
// runtime forgets it; then the main thread copies one image and saves the other as PNG. Both are real races of
// ours whose earlier access the runtime can no longer describe: the verdict must keep them (tsan_probe_verdict.py).
#include <QBuffer>
#include <QImage>

#include "unseen_threads.h"

namespace {

constexpr int SIDE = 32;

} // namespace

int main()
{
    QImage copied(SIDE, SIDE, QImage::Format_ARGB32);
    QImage saved(SIDE, SIDE, QImage::Format_ARGB32);
    uchar* const copied_pixels = copied.bits();
    uchar* const saved_pixels = saved.bits();
    const auto size = static_cast<std::size_t>(copied.sizeInBytes());
    probe::run_unseen([copied_pixels, saved_pixels, size] {
        for (std::size_t i = 0; i < size; ++i) {
            copied_pixels[i] = static_cast<uchar>(i);
            saved_pixels[i] = static_cast<uchar>(i);
        }
    });
    probe::forget_ended_threads();
    const QImage copy = copied.copy();
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    const bool written = saved.save(&png, "PNG");
    return written && copy.pixel(1, 0) == copied.pixel(1, 0) ? 0 : 1;
}
