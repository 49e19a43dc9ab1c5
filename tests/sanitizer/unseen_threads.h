#pragma once
// Threads of a probe that end without the thread sanitizer's runtime seeing any hand-over from them: the probe
// waits for their end by counting the process's threads in /proc, which the runtime does not take for a
// synchronisation (a join would be one). Then the runtime forgets them: it reuses an ended thread's slot once
// enough later threads have ended, and a report can then name neither the thread nor its stack.
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <thread>
#include <utility>

namespace probe {

inline std::size_t thread_count()
{
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// Runs `work` on a detached thread and returns once that thread has ended.
template <class F> void run_unseen(F work)
{
    // The runtime starts a thread of its own with the process's first thread, and keeps it.
    static const bool runtime_thread_started = [] {
        std::thread([] {}).join();
        return true;
    }();
    static_cast<void>(runtime_thread_started);
    const std::size_t before = thread_count();
    std::thread(std::move(work)).detach();
    while (thread_count() > before) {
        std::this_thread::yield();
    }
}

// Starts and ends enough threads for the runtime to forget the ones that ended before them (it keeps the last
// sixteen or so).
inline void forget_ended_threads()
{
    constexpr int LATER_THREADS = 40;
    for (int i = 0; i < LATER_THREADS; ++i) {
        run_unseen([] {});
    }
}

} // namespace probe
