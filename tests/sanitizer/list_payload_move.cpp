// Two threads of ours share a QList<int> with no hand-over: one reads an element through a reference, then the
// other appends until Qt moves the payload (QArrayData::reallocateUnaligned frees the old block). A real race of
// ours, inside Qt's code on one side: the verdict must keep it (tsan_probe_verdict.py).
#include <atomic>
#include <thread>

#include <QList>

int main()
{
    QList<int> list {7};
    const int& first = list.constFirst();
    // Relaxed: the runtime sees no hand-over through it, as through Qt's own atomics.
    std::atomic<bool> read = false;
    int seen = 0;
    std::thread reader([&first, &read, &seen] {
        seen = first;
        read.store(true, std::memory_order_relaxed);
    });
    std::thread writer([&list, &read] {
        while (!read.load(std::memory_order_relaxed)) {
            std::this_thread::yield();
        }
        const int* const before = list.constData();
        for (int value = 0; list.constData() == before; ++value) {
            list.append(value);
        }
    });
    reader.join();
    writer.join();
    return seen == 7 ? 0 : 1;
}
