#include "platform/child_process.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "fixture_process.h"

namespace velmora::platform {
namespace win32_child_process_test {

using win32_test::fixture_path;

ChildProcessOptions echo_options(bool lowered)
{
    ChildProcessOptions options;
    options.program = fixture_path().string();
    options.arguments = {"--echo"};
    options.environment = {{"VELMORA_ECHO", "with spaces"}};
    options.lowered_priority = lowered;
    return options;
}

TEST(Win32ChildProcess, EchoesOverItsPipesBelowNormalPriorityWithItsEnvironmentUntilItsInputEnds)
{
    ChildStart started = start_child_process(echo_options(true));
    ASSERT_TRUE(started.process) << started.error;
    ChildProcess& child = *started.process;
    EXPECT_GT(child.pid(), 0);

    const LineRead first = child.read_line(256, 15);
    EXPECT_EQ(first.outcome, ReadOutcome::line);
    EXPECT_EQ(first.bytes, "priority=below env=with spaces\n");

    ASSERT_TRUE(child.write_line("bonjour"));
    const LineRead echoed = child.read_line(256, 15);
    EXPECT_EQ(echoed.outcome, ReadOutcome::line);
    EXPECT_EQ(echoed.bytes, "bonjour\n");

    // A line not yet complete is kept for the next call; a long one is cut at the limit.
    ASSERT_TRUE(child.write_bytes("moit"));
    EXPECT_EQ(child.read_line(256, 0.2).outcome, ReadOutcome::timeout);
    ASSERT_TRUE(child.write_bytes("ié\nabcdefgh\ntail"));
    EXPECT_EQ(child.read_line(256, 15).bytes, "moitié\n");
    const LineRead cut = child.read_line(4, 15);
    EXPECT_EQ(cut.outcome, ReadOutcome::limit);
    EXPECT_EQ(cut.bytes, "abcd");
    EXPECT_EQ(child.read_line(256, 15).bytes, "efgh\n");

    child.close_stdin();
    EXPECT_FALSE(child.write_line("late"));
    const LineRead rest = child.read_line(256, 15);
    EXPECT_EQ(rest.outcome, ReadOutcome::end);
    EXPECT_EQ(rest.bytes, "tail");
    EXPECT_EQ(child.read_line(256, 1).outcome, ReadOutcome::end);
    EXPECT_EQ(child.wait_for_exit(15), (ExitStatus {7, false}));
    EXPECT_FALSE(child.running());
}

TEST(Win32ChildProcess, RunsAtNormalPriorityWhenAskedAndEndsWhenKilled)
{
    ChildStart started = start_child_process(echo_options(false));
    ASSERT_TRUE(started.process) << started.error;
    ChildProcess& child = *started.process;
    EXPECT_EQ(child.read_line(256, 15).bytes, "priority=normal env=with spaces\n");
    EXPECT_TRUE(child.running());
    EXPECT_FALSE(child.wait_for_exit(0).has_value());
    child.kill();
    EXPECT_TRUE(child.wait_for_exit(15).has_value());
    EXPECT_FALSE(child.running());
    EXPECT_EQ(child.read_line(256, 15).outcome, ReadOutcome::end);
}

TEST(Win32ChildProcess, AProgramMissingFromThePathIsNotStarted)
{
    ChildProcessOptions options;
    options.program = "velmora-no-such-program";
    const ChildStart started = start_child_process(options);
    EXPECT_FALSE(started.process);
    EXPECT_NE(started.error.find("velmora-no-such-program"), std::string::npos);

    options.program = (fixture_path().parent_path() / "missing.exe").string();
    EXPECT_FALSE(start_child_process(options).process);
}

// Restores the process's PATH and current folder on the way out.
class SearchScope {
public:
    SearchScope()
    {
        const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
        path_.resize(size);
        path_.resize(GetEnvironmentVariableW(L"PATH", path_.data(), size));
        folder_ = std::filesystem::current_path();
    }
    ~SearchScope()
    {
        SetEnvironmentVariableW(L"PATH", path_.c_str());
        std::filesystem::current_path(folder_);
    }
    SearchScope(const SearchScope&) = delete;
    SearchScope& operator=(const SearchScope&) = delete;

private:
    std::wstring path_;
    std::filesystem::path folder_;
};

TEST(Win32ChildProcess, ABareNameIsLookedUpInTheFullPathsOfThePathOnly)
{
    const SearchScope restored;
    const std::filesystem::path folder = fixture_path().parent_path();
    std::filesystem::current_path(folder);
    ChildProcessOptions options = echo_options(false);
    options.program = fixture_path().stem().string();
    // Each of these reaches the current folder, where the program is.
    // "Z:.", the current folder of that drive ("Z:" alone reaches the drive's root under Wine).
    const std::wstring drive_relative = folder.root_name().wstring() + L".";
    for (const std::wstring& path : {std::wstring(L"."), std::wstring(L";;"), std::wstring(L"\".\""),
                                     std::wstring(L"..\\") + folder.filename().wstring(), drive_relative}) {
        ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", path.c_str()));
        EXPECT_FALSE(start_child_process(options).process) << std::filesystem::path(path).string();
    }
    ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", (L".;\"" + folder.wstring() + L"\"").c_str()));
    ChildStart started = start_child_process(options);
    ASSERT_TRUE(started.process) << started.error;
    EXPECT_EQ(started.process->read_line(256, 15).bytes, "priority=normal env=with spaces\n");
    started.process->kill();
    EXPECT_TRUE(started.process->wait_for_exit(15).has_value());
}

TEST(Win32ChildProcess, ARelativeProgramNameIsRefusedWhereACopyWaitsInTheCurrentFolder)
{
    const SearchScope restored;
    const std::filesystem::path folder = fixture_path().parent_path();
    std::filesystem::current_path(folder);
    const std::string name = fixture_path().filename().string();
    ChildProcessOptions options = echo_options(false);
    for (const std::string& program : {".\\" + name, "./" + name, folder.root_name().string() + name,
                                       "..\\" + folder.filename().string() + "\\" + name,
                                       fixture_path().string().substr(folder.root_name().string().size())}) {
        options.program = program;
        const ChildStart started = start_child_process(options);
        EXPECT_FALSE(started.process) << program;
        EXPECT_EQ(started.error,
                  program
                      + ": refused, neither a bare name (looked up in PATH) nor a full path: it would be taken "
                        "from the current folder");
    }
    options.program = fixture_path().string();
    ChildStart started = start_child_process(options);
    ASSERT_TRUE(started.process) << started.error;
    started.process->kill();
    EXPECT_TRUE(started.process->wait_for_exit(15).has_value());
}

} // namespace win32_child_process_test
} // namespace velmora::platform
