// A worker of ours hands a QPointer and a QString to the GUI thread through core::post_to_gui, and lets its own go
// only once the GUI thread ran the call and dropped it; the GUI thread then frees both inside Qt's code (~QObject
// frees the object's weak reference, ~QVariant the text's payload).
//   copy: the call takes copies and the worker drops its own after the hand-off: its atomic decrements of the two
//         reference counts are not ordered, for the runtime, before the frees that Qt's uninstrumented counting
//         allowed. A thread of ours is in the race: the verdict keeps it (tsan_probe_verdict.py).
//   move: the call takes the worker's references, as the program's workers hand theirs over: nothing of them stays
//         on the worker, and there is nothing to look at.
// The steps are ordered by relaxed atomics, which the runtime sees no hand-over through, as through Qt's own.
#include <atomic>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include "core/gui_handoff.h"

namespace {

enum class Step { Posted, GuiDroppedTheCall, WorkerDroppedItsOwn };

// What the worker holds: a guard to a GUI object and a text whose payload Qt allocated.
struct Held {
    QPointer<QObject> guard;
    QString text;
};

} // namespace

int main(int argc, char** argv)
{
    const bool copies = argc > 1 && std::string_view(argv[1]) == "copy";
    QCoreApplication application(argc, argv);
    auto target = std::make_unique<QObject>();
    std::atomic<Step> step = Step::Posted;
    bool received = false;
    bool alive = false;
    bool text_kept = false;
    QVariant kept;

    std::thread worker(
        [&application, &step, &received, &alive, &text_kept, &kept, copies,
         held = std::optional<Held>(Held {target.get(), QString::fromUtf8("ticket de test envoy\u00e9")})]() mutable {
            // Read here, while the call holds the text: a read after the worker's drop would count the text once more
            // in our own code, which the runtime sees ordered after that drop.
            const auto receive
                = [&received, &alive, &text_kept, &kept](const QPointer<QObject>& guard, const QString& text) {
                      received = true;
                      alive = guard != nullptr;
                      text_kept = text.startsWith(QStringLiteral("ticket"));
                      kept = QVariant(text);
                  };
            if (copies) {
                velmora::core::post_to_gui(&application,
                                           [receive, guard = held->guard, text = held->text] { receive(guard, text); });
            } else {
                velmora::core::post_to_gui(
                    &application,
                    [receive, guard = std::move(held->guard), text = std::move(held->text)] { receive(guard, text); });
            }
            while (step.load(std::memory_order_relaxed) != Step::GuiDroppedTheCall) {
                std::this_thread::yield();
            }
            held.reset();
            step.store(Step::WorkerDroppedItsOwn, std::memory_order_relaxed);
        });

    while (!received) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Qt destroyed the call with its event: the GUI thread's own copies are gone.
    step.store(Step::GuiDroppedTheCall, std::memory_order_relaxed);
    while (step.load(std::memory_order_relaxed) != Step::WorkerDroppedItsOwn) {
        std::this_thread::yield();
    }
    target.reset();
    kept = QVariant();
    worker.join();
    return alive && text_kept ? 0 : 1;
}
