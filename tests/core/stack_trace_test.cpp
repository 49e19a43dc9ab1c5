#include "core/stack_trace.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmora::core {
namespace stack_trace_test {

// Kept out of line, so that it is a frame of its own.
[[gnu::noinline]] std::vector<std::string> frames_seen_by_the_reader(std::size_t skip)
{
    std::vector<std::string> frames = stack_frames(skip);
    asm volatile("" ::: "memory");
    return frames;
}

TEST(StackFrames, NameTheCallerWithItsFileAndLineLastAndTheOuterFramesBefore)
{
    const std::vector<std::string> frames = frames_seen_by_the_reader(0);
    ASSERT_GE(frames.size(), 3U);
    const std::string& innermost = frames.back();
    EXPECT_TRUE(innermost.starts_with("  at ")) << innermost;
    EXPECT_NE(innermost.find("frames_seen_by_the_reader"), std::string::npos) << innermost;
    EXPECT_NE(innermost.find("tests/core/stack_trace_test.cpp:"), std::string::npos) << innermost;
    EXPECT_EQ(innermost.find("/../"), std::string::npos) << innermost;
    EXPECT_NE(frames[frames.size() - 2].find("NameTheCallerWithItsFileAndLineLastAndTheOuterFramesBefore"),
              std::string::npos)
        << frames[frames.size() - 2];

    const std::vector<std::string> skipped = frames_seen_by_the_reader(1);
    ASSERT_FALSE(skipped.empty());
    EXPECT_EQ(skipped.back().find("frames_seen_by_the_reader"), std::string::npos) << skipped.back();
}

} // namespace stack_trace_test
} // namespace velmora::core
