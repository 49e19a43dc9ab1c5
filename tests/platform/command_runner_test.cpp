#include "platform/command_runner.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

namespace command_runner_test {

using velmora::platform::CommandNotStarted;
using velmora::platform::CommandTimedOut;
using velmora::platform::run_command;

TEST(CommandRunner, CapturesBothOutputsAndTheExitCode)
{
    const auto result = run_command({"sh", "-c", "printf 'out\\nline'; printf 'err' >&2; exit 3"}, 10.0);
    EXPECT_EQ(result.returncode, 3);
    EXPECT_EQ(result.stdout_text, "out\nline");
    EXPECT_EQ(result.stderr_text, "err");
}

TEST(CommandRunner, KeepsTheFirstBytesOfALongOutputAndReadsItToItsEnd)
{
    using velmora::platform::COMMAND_OUTPUT_MAX_BYTES;
    // Twice the cap on each output; the exit code comes only once both are written whole.
    const auto result = run_command(
        {"sh", "-c", "head -c 2097152 /dev/zero | tr '\\0' o; head -c 2097152 /dev/zero | tr '\\0' e >&2; exit 4"},
        30.0);
    EXPECT_EQ(result.returncode, 4);
    // Compared by size and content apart, so that a failure does not print a megabyte.
    EXPECT_EQ(result.stdout_text.size(), COMMAND_OUTPUT_MAX_BYTES);
    EXPECT_EQ(result.stderr_text.size(), COMMAND_OUTPUT_MAX_BYTES);
    EXPECT_TRUE(result.stdout_text == std::string(COMMAND_OUTPUT_MAX_BYTES, 'o'));
    EXPECT_TRUE(result.stderr_text == std::string(COMMAND_OUTPUT_MAX_BYTES, 'e'));
}

TEST(CommandRunner, PassesEachArgumentUnchangedWithoutAShell)
{
    const auto result = run_command({"printf", "%s|", "a b", "$HOME", "'q'"}, 10.0);
    EXPECT_EQ(result.stdout_text, "a b|$HOME|'q'|");
}

TEST(CommandRunner, AMissingProgramDoesNotStart)
{
    EXPECT_THROW(run_command({"velmora-no-such-program"}, 5.0), CommandNotStarted);
    EXPECT_THROW(run_command({}, 5.0), CommandNotStarted);
}

TEST(CommandRunner, AProgramOutlivingItsTimeOutIsKilled)
{
    // The second one closes its outputs first: its end is still waited for within the same bound.
    for (const char* script : {"sleep 30", "exec >&- 2>&-; sleep 30"}) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_THROW(run_command({"sh", "-c", script}, 0.3), CommandTimedOut) << script;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << script;
    }
}

} // namespace command_runner_test
