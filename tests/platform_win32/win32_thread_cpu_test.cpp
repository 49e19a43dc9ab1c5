#include "platform/thread_cpu.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace velmora::platform {
namespace win32_thread_cpu_test {

TEST(Win32ThreadCpu, GrowsWithTheWorkOfTheCallingThread)
{
    const double before = thread_cpu_seconds();
    EXPECT_GE(before, 0.0);
    // Work until the system's count moves (its tick is a few milliseconds), within a bound of work, never of time.
    volatile std::uint64_t sum = 0;
    double after = before;
    for (std::uint64_t round = 0; round < 2000 && after <= before; ++round) {
        for (std::uint64_t i = 0; i < 1'000'000; ++i) {
            sum = sum + i;
        }
        after = thread_cpu_seconds();
    }
    EXPECT_GT(after, before);
    EXPECT_LT(after - before, 60.0);
}

} // namespace win32_thread_cpu_test
} // namespace velmora::platform
