#include "platform/command_runner.h"

#include <gtest/gtest.h>

#include "platform/win32/command_line.h"
#include "platform/win32/wide_text.h"

#include "fixture_process.h"

#include <shellapi.h>

namespace velmora::platform::win32 {
namespace win32_command_runner_test {

std::vector<std::string> parsed_back(const std::wstring& line)
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::string> parsed;
    for (int i = 0; i < count; ++i) {
        parsed.push_back(narrow(arguments[i]));
    }
    LocalFree(arguments);
    return parsed;
}

TEST(CommandLine, EveryArgumentComesBackWhole)
{
    const std::vector<std::vector<std::string>> cases = {
        {"C:\\Windows\\System32\\schtasks.exe", "/Query", "/TN", "VelmoraUpdater"},
        {"C:\\Program Files\\app.exe", "two words", ""},
        {"msiexec.exe", "/i", "C:\\Temp\\velmora 1.4.msi", "/l*v", "C:\\Temp\\log dir\\"},
        {"powershell.exe", "-Command", "Get-Item \"C:\\a b\\\" -x", "a\\\\\"b", "trailing\\\\"},
        {"prog.exe", "tab\there", "é ü"},
    };
    for (const auto& arguments : cases) {
        EXPECT_EQ(parsed_back(command_line(arguments)), arguments) << narrow(command_line(arguments));
    }
}

TEST(RunCommand, GivesTheExitCodeAndBothOutputs)
{
    const std::string cmd = "C:\\windows\\system32\\cmd.exe";
    const CommandResult echoed = run_command({cmd, "/c", "echo velmora"}, 20.0);
    EXPECT_EQ(echoed.returncode, 0);
    EXPECT_EQ(echoed.stdout_text, "velmora\r\n");
    const CommandResult failed = run_command({cmd, "/c", "echo refus 1>&2 & exit 3"}, 20.0);
    EXPECT_EQ(failed.returncode, 3);
    EXPECT_EQ(failed.stdout_text, "");
    EXPECT_NE(failed.stderr_text.find("refus"), std::string::npos);
}

TEST(RunCommand, AProgramThatCannotStartOrOutlivesItsTimeOutIsAnError)
{
    EXPECT_THROW(run_command({}, 5.0), CommandNotStarted);
    EXPECT_THROW(run_command({"C:\\no\\such\\program.exe"}, 5.0), CommandNotStarted);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(run_command({win32_test::fixture_path().string()}, 0.5), CommandTimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

} // namespace win32_command_runner_test
} // namespace velmora::platform::win32
