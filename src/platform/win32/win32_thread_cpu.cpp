// The calling thread's CPU time on Windows: its kernel and user times from GetThreadTimes.

#include "platform/thread_cpu.h"

#include <cstdint>

#include <windows.h>

namespace velmora::platform {

double thread_cpu_seconds()
{
    FILETIME created {};
    FILETIME ended {};
    FILETIME kernel {};
    FILETIME user {};
    if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) {
        return 0.0;
    }
    const auto hundreds_of_ns = [](const FILETIME& time) {
        return static_cast<std::uint64_t>(time.dwHighDateTime) << 32U | time.dwLowDateTime;
    };
    return static_cast<double>(hundreds_of_ns(kernel) + hundreds_of_ns(user)) / 1e7;
}

} // namespace velmora::platform
