#include "platform/child_process.h"

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace velmora::platform {
namespace child_process_test {

constexpr double GENEROUS_WAIT = 30.0;
constexpr std::size_t NO_LIMIT = 1 << 20;

std::unique_ptr<ChildProcess> start_or_fail(ChildProcessOptions options)
{
    ChildStart start = start_child_process(options);
    EXPECT_TRUE(start.process) << start.error;
    return std::move(start.process);
}

std::unique_ptr<ChildProcess> shell(const std::string& script, ChildProcessOptions options = {})
{
    options.program = "/bin/sh";
    options.arguments = {"-c", script};
    return start_or_fail(std::move(options));
}

LineRead next_line(ChildProcess& child)
{
    return child.read_line(NO_LIMIT, GENEROUS_WAIT);
}

TEST(ChildProcessTest, LinesGoBothWaysAndClosingStdinEndsTheChild)
{
    auto child = start_or_fail({.program = "cat"});
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->write_line("first"));
    ASSERT_TRUE(child->write_line("second \xc3\xa9"));
    EXPECT_EQ(next_line(*child).bytes, "first\n");
    const LineRead second = next_line(*child);
    EXPECT_EQ(second.outcome, ReadOutcome::line);
    EXPECT_EQ(second.bytes, "second \xc3\xa9\n");

    child->close_stdin();
    const LineRead end = next_line(*child);
    EXPECT_EQ(end.outcome, ReadOutcome::end);
    EXPECT_EQ(end.bytes, "");
    EXPECT_EQ(child->wait_for_exit(GENEROUS_WAIT), (ExitStatus{.code = 0, .signalled = false}));
    EXPECT_FALSE(child->running());
    EXPECT_FALSE(child->write_line("after the end")) << "stdin is closed";
}

TEST(ChildProcessTest, ArgumentsAndEnvironmentReachTheChildLiterally)
{
    auto child = start_or_fail({
        .program = "/bin/sh",
        .arguments = {"-c", "printf '%s\\n' \"$1\" \"$VELMORA_CHILD_TEST\"", "sh", "a b; $(echo no) *"},
        .environment = {{"VELMORA_CHILD_TEST", "value with 'quotes'"}},
    });
    ASSERT_TRUE(child);
    EXPECT_EQ(next_line(*child).bytes, "a b; $(echo no) *\n");
    EXPECT_EQ(next_line(*child).bytes, "value with 'quotes'\n");
}

TEST(ChildProcessTest, StandardErrorIsDiscardedAndExitCodeIsKept)
{
    auto child = shell("echo noise >&2; echo out; exit 3");
    ASSERT_TRUE(child);
    EXPECT_EQ(next_line(*child).bytes, "out\n");
    EXPECT_EQ(next_line(*child).outcome, ReadOutcome::end);
    EXPECT_EQ(child->wait_for_exit(GENEROUS_WAIT), (ExitStatus{.code = 3, .signalled = false}));
}

TEST(ChildProcessTest, RemovedVariablesAndMergedStandardErrorReachTheChild)
{
    ::setenv("VELMORA_CHILD_REMOVED", "inherited", 1);
    ::setenv("VELMORA_CHILD_KEPT", "inherited", 1);
    auto child = shell("echo \"[$VELMORA_CHILD_REMOVED][$VELMORA_CHILD_KEPT]\"; echo noise >&2; echo out",
                       {.removed_environment = {"VELMORA_CHILD_REMOVED"}, .merge_standard_error = true});
    ::unsetenv("VELMORA_CHILD_REMOVED");
    ::unsetenv("VELMORA_CHILD_KEPT");
    ASSERT_TRUE(child);
    EXPECT_EQ(next_line(*child).bytes, "[][inherited]\n");
    EXPECT_EQ(next_line(*child).bytes, "noise\n") << "standard error comes in the output, in the order written";
    EXPECT_EQ(next_line(*child).bytes, "out\n");
    EXPECT_EQ(next_line(*child).outcome, ReadOutcome::end);
}

TEST(ChildProcessTest, QuitRequestLetsTheChildEndItsOwnWay)
{
    auto handles = shell("trap 'echo leaving; exit 5' TERM; echo ready; while :; do sleep 0.05; done");
    ASSERT_TRUE(handles);
    ASSERT_EQ(next_line(*handles).bytes, "ready\n");
    handles->request_quit();
    EXPECT_EQ(next_line(*handles).bytes, "leaving\n");
    EXPECT_EQ(handles->wait_for_exit(GENEROUS_WAIT), (ExitStatus{.code = 5, .signalled = false}));
    handles->request_quit(); // after the exit: nothing signalled

    auto ignores = start_or_fail({.program = "cat"});
    ASSERT_TRUE(ignores);
    ignores->request_quit();
    EXPECT_EQ(ignores->wait_for_exit(GENEROUS_WAIT), (ExitStatus{.code = SIGTERM, .signalled = true}));
}

TEST(ChildProcessTest, ChildRunsBelowNormalPriorityUnlessAsked)
{
    // Below normal is nice 10; a test run already niced beyond it leaves the child where the parent is.
    const int own = getpriority(PRIO_PROCESS, 0);
    const int lowered = std::max(own, 10);
    for (const bool lower : {true, false}) {
        auto child = start_or_fail({.program = "nice", .arguments = {}, .lowered_priority = lower});
        ASSERT_TRUE(child);
        EXPECT_EQ(next_line(*child).bytes, std::to_string(lower ? lowered : own) + "\n") << lower;
    }
}

TEST(ChildProcessTest, NoDescriptorButTheStandardOnesIsInherited)
{
    const int leaked = ::open("/dev/null", O_RDONLY); // without close-on-exec, on purpose
    ASSERT_GE(leaked, 3);
    const std::string fd = std::to_string(leaked);
    auto child = shell("if [ -e /proc/$$/fd/" + fd + " ]; then echo inherited; else echo closed; fi");
    ::close(leaked);
    ASSERT_TRUE(child);
    EXPECT_EQ(next_line(*child).bytes, "closed\n");
}

TEST(ChildProcessTest, ReadsAreBoundedInTimeAndInSize)
{
    // A partial line stays buffered across a time-out and completes with the rest.
    auto child = shell("printf abc; read go; printf 'def\\n0123456789'");
    ASSERT_TRUE(child);
    const LineRead early = child->read_line(NO_LIMIT, 0.05);
    EXPECT_EQ(early.outcome, ReadOutcome::timeout);
    EXPECT_EQ(early.bytes, "");
    ASSERT_TRUE(child->write_line("go"));
    EXPECT_EQ(next_line(*child).bytes, "abcdef\n");

    const LineRead limited = child->read_line(4, GENEROUS_WAIT);
    EXPECT_EQ(limited.outcome, ReadOutcome::limit);
    EXPECT_EQ(limited.bytes, "0123");
    // The unterminated end of the output comes back as it is, once.
    const LineRead rest = next_line(*child);
    EXPECT_EQ(rest.outcome, ReadOutcome::end);
    EXPECT_EQ(rest.bytes, "456789");
    EXPECT_EQ(next_line(*child).outcome, ReadOutcome::end);
    EXPECT_EQ(next_line(*child).bytes, "");
}

TEST(ChildProcessTest, ExitWaitIsBoundedAndKillEndsTheChild)
{
    auto child = start_or_fail({.program = "cat"});
    ASSERT_TRUE(child);
    EXPECT_EQ(child->wait_for_exit(0.05), std::nullopt);
    EXPECT_TRUE(child->running());
    child->kill();
    EXPECT_EQ(child->wait_for_exit(GENEROUS_WAIT), (ExitStatus{.code = SIGKILL, .signalled = true}));
    EXPECT_FALSE(child->running());
    child->kill(); // after the exit: nothing to end, nothing signalled
    EXPECT_EQ(child->wait_for_exit(0.0), (ExitStatus{.code = SIGKILL, .signalled = true}));
}

TEST(ChildProcessTest, WritingToAChildThatStoppedReadingFailsWithoutSignal)
{
    auto child = start_or_fail({.program = "true"});
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->wait_for_exit(GENEROUS_WAIT));
    EXPECT_FALSE(child->write_line("nobody reads this"));
    EXPECT_FALSE(child->write_line("nor this"));
}

TEST(ChildProcessTest, MissingProgramIsReportedNotStarted)
{
    for (const std::string program : {"/nonexistent/velmora-worker", "velmora-no-such-program", ""}) {
        const ChildStart start = start_child_process({.program = program});
        EXPECT_FALSE(start.process) << program;
        EXPECT_FALSE(start.error.empty()) << program;
    }
}

TEST(ChildProcessTest, WorkingDirectoryIsApplied)
{
    auto child = start_or_fail({.program = "pwd", .arguments = {}, .environment = {}, .working_directory = "/"});
    ASSERT_TRUE(child);
    EXPECT_EQ(next_line(*child).bytes, "/\n");
}

TEST(ChildProcessTest, CurrentExecutableIsThisTestProgram)
{
    const std::filesystem::path path = current_executable_path();
    EXPECT_EQ(path.filename(), "test_platform");
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

} // namespace
} // namespace velmora::platform
