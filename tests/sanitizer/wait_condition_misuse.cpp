// Qt's pool under libfaketime (destroyed at the exit), then a mutex of ours unlocked by a thread that does not
// hold it: a real misuse of ours. The pool's idle threads wait for work with a time-out, which libfaketime passes
// to glibc unseen by the thread sanitizer's runtime, so the runtime may misread the mutex inside a QWaitCondition
// (tsan_reports.py sets that aside); the misuse of ours must be the one report to look at
// (tsan_probe_verdict.py).
#include <atomic>
#include <latch>
#include <thread>

#include <pthread.h>

#include <QThreadPool>

namespace {

constexpr int ROUNDS = 4;

} // namespace

int main()
{
    QThreadPool& pool = *QThreadPool::globalInstance();
    std::atomic<int> done = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        // The pooled thread runs the task, then waits for the next one.
        pool.start([&done] { ++done; });
        pool.waitForDone();
    }

    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    std::latch locked(1);
    std::thread holder([&mutex, &locked] {
        pthread_mutex_lock(&mutex);
        locked.count_down();
    });
    locked.wait();
    pthread_mutex_unlock(&mutex);
    holder.join();
    return done == ROUNDS ? 0 : 1;
}
