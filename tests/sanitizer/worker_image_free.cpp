// The GUI thread reads an image, then a worker of ours drops the last reference to it, which frees it, with no
// hand-over: a real race of ours, where Qt frees on our thread what Qt read on the other. The verdict must keep it
// (tsan_probe_verdict.py).
#include <atomic>
#include <thread>

#include <QImage>

namespace {

constexpr int SIDE = 32;

} // namespace

int main()
{
    QImage image(SIDE, SIDE, QImage::Format_ARGB32);
    image.fill(Qt::white);
    // Relaxed: the runtime sees no hand-over through it, as through Qt's own atomics.
    std::atomic<bool> read = false;
    std::thread worker([held = image, &read]() mutable {
        while (!read.load(std::memory_order_relaxed)) {
            std::this_thread::yield();
        }
        held = QImage();
    });
    const QImage copy = image.copy();
    image = QImage();
    read.store(true, std::memory_order_relaxed);
    worker.join();
    return copy.isNull() ? 1 : 0;
}
