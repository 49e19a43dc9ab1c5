// The GUI thread reads a QVariant's value through a pointer, then a worker of ours deletes the variant, which
// frees that value (QVariant::~QVariant), with no hand-over: a real race of ours, where Qt frees on our thread
// what our code read on the other. The verdict must keep it (tsan_probe_verdict.py).
#include <array>
#include <atomic>
#include <memory>
#include <thread>

#include <QVariant>

namespace {

// Larger than a QVariant holds in place: its value lives in a block of its own.
using Readings = std::array<double, 16>;

} // namespace

int main()
{
    auto variant = std::make_unique<QVariant>(QVariant::fromValue(Readings {1.5}));
    const auto* const readings = static_cast<const Readings*>(variant->constData());
    // Relaxed: the runtime sees no hand-over through it, as through Qt's own atomics.
    std::atomic<bool> read = false;
    std::thread worker([owned = std::move(variant), &read]() mutable {
        while (!read.load(std::memory_order_relaxed)) {
            std::this_thread::yield();
        }
        owned.reset();
    });
    const double first = readings->front();
    read.store(true, std::memory_order_relaxed);
    worker.join();
    return first == 1.5 ? 0 : 1;
}
