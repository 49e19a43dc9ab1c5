// The GUI thread takes a QPointer to a QObject and lets it go, then a worker of ours deletes the object, with no
// hand-over: QObject::~QObject frees on our thread the weak reference the GUI thread's QPointer made. A real race
// of ours, inside Qt's code on both sides: the verdict must keep it (tsan_probe_verdict.py).
#include <atomic>
#include <memory>
#include <thread>

#include <QObject>
#include <QPointer>

int main()
{
    auto object = std::make_unique<QObject>();
    QObject* const watched = object.get();
    // Relaxed: the runtime sees no hand-over through it, as through Qt's own atomics.
    std::atomic<bool> let_go = false;
    std::thread worker([owned = std::move(object), &let_go]() mutable {
        while (!let_go.load(std::memory_order_relaxed)) {
            std::this_thread::yield();
        }
        owned.reset();
    });
    bool alive = false;
    {
        const QPointer<QObject> guard(watched);
        alive = !guard.isNull();
    }
    let_go.store(true, std::memory_order_relaxed);
    worker.join();
    return alive ? 0 : 1;
}
