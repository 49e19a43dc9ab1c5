#include "platform/command_runner.h"

#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/threads.h"
#include "platform/system_programs.h"

#include "platform/win32/command_line.h"
#include "platform/win32/wide_text.h"

#include "fixture_process.h"

#include <shellapi.h>
#include <tlhelp32.h>

namespace velmora::platform::win32 {
namespace win32_command_runner_test {

// The command run on a detached thread of its own, which owns what it uses: a runner that outlives its time-out
// fails the test at the test's own bound instead of holding the suite up.
std::future<CommandResult> run_in_background(std::vector<std::string> arguments, double timeout_seconds)
{
    auto promise = std::make_shared<std::promise<CommandResult>>();
    std::future<CommandResult> result = promise->get_future();
    core::run_detached("command_test", [promise, arguments = std::move(arguments), timeout_seconds] {
        try {
            promise->set_value(run_command(arguments, timeout_seconds));
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return result;
}

// Well beyond the time-outs below and the start of a program under Wine.
constexpr auto TEST_BOUND = std::chrono::seconds(30);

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

TEST(RunCommand, KeepsTheFirstBytesOfALongOutputAndReadsItToItsEnd)
{
    // Twice the cap on each output; the exit code comes only once both are written whole.
    const auto file = win32_test::test_folder() / L"long_output.txt";
    {
        std::ofstream out(file, std::ios::binary);
        out << std::string(2 * COMMAND_OUTPUT_MAX_BYTES, 'v');
    }
    const std::string cmd = "C:\\windows\\system32\\cmd.exe";
    // The test folder's path has no blank: cmd.exe reads it unquoted.
    const std::string path = narrow(file.wstring());
    // cmd.exe's `type` fills a pipe slowly under Wine: the two 2 MiB outputs took 49 s here, over 60 s in a fresh
    // prefix; the time-out only bounds a hang.
    const CommandResult result
        = run_command({cmd, "/c", "type " + path + " & type " + path + " 1>&2 & exit 4"}, 240.0);
    EXPECT_EQ(result.returncode, 4);
    // Compared by size and content apart, so that a failure does not print a megabyte.
    EXPECT_EQ(result.stdout_text.size(), COMMAND_OUTPUT_MAX_BYTES);
    EXPECT_EQ(result.stderr_text.size(), COMMAND_OUTPUT_MAX_BYTES);
    EXPECT_TRUE(result.stdout_text == std::string(COMMAND_OUTPUT_MAX_BYTES, 'v'));
    EXPECT_TRUE(result.stderr_text == std::string(COMMAND_OUTPUT_MAX_BYTES, 'v'));
}

TEST(RunCommand, AProgramThatCannotStartOrOutlivesItsTimeOutIsAnError)
{
    EXPECT_THROW(run_command({}, 5.0), CommandNotStarted);
    EXPECT_THROW(run_command({"C:\\no\\such\\program.exe"}, 5.0), CommandNotStarted);
    auto run = run_in_background({win32_test::fixture_path().string()}, 0.5);
    ASSERT_EQ(run.wait_for(TEST_BOUND), std::future_status::ready) << "the program outlived its time-out";
    EXPECT_THROW(run.get(), CommandTimedOut);
}

// The system names of this process's threads, read as a debugger or Process Explorer reads them.
std::set<std::wstring> thread_names_of_this_process()
{
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    const auto get_description = reinterpret_cast<GetDescription>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    std::set<std::wstring> names;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (get_description == nullptr || snapshot == INVALID_HANDLE_VALUE) {
        return names;
    }
    THREADENTRY32 entry {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId()) {
            continue;
        }
        const HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
        PWSTR name = nullptr;
        if (thread != nullptr && SUCCEEDED(get_description(thread, &name)) && name != nullptr) {
            names.insert(name);
            LocalFree(name);
        }
        if (thread != nullptr) {
            CloseHandle(thread);
        }
    }
    CloseHandle(snapshot);
    return names;
}

// Both outputs are read on threads the system shows by name, for as long as the program runs.
TEST(RunCommand, ReadsTheOutputsOnNamedThreads)
{
    auto run = run_in_background({win32_test::fixture_path().string()}, 3.0);
    std::set<std::wstring> seen;
    const auto both_seen = [&seen] { return seen.contains(L"command-stdout") && seen.contains(L"command-stderr"); };
    while (!both_seen() && run.wait_for(std::chrono::milliseconds(20)) == std::future_status::timeout) {
        seen.merge(thread_names_of_this_process());
    }
    EXPECT_TRUE(both_seen()) << "the readers were never seen under their names";
    ASSERT_EQ(run.wait_for(TEST_BOUND), std::future_status::ready);
    EXPECT_THROW(run.get(), CommandTimedOut);
}

TEST(RunCommand, StartsWindowsOwnProgramNeverACopyPlantedBesideThisProgramOrInTheCurrentFolder)
{
    namespace fs = std::filesystem;
    const fs::path beside = win32_test::test_folder() / L"schtasks.exe";
    const fs::path current = fs::temp_directory_path() / (L"velmora-plant-" + std::to_wstring(GetCurrentProcessId()));
    fs::create_directories(current);
    fs::copy_file(win32_test::fixture_path(), beside, fs::copy_options::overwrite_existing);
    fs::copy_file(win32_test::fixture_path(), current / L"schtasks.exe", fs::copy_options::overwrite_existing);
    const fs::path previous = fs::current_path();
    fs::current_path(current);

    // The planted copy answers --echo with its priority line and the exit code 7.
    const CommandResult planted = run_command({(current / L"schtasks.exe").string(), "--echo"}, 20.0);
    EXPECT_EQ(planted.returncode, 7);
    EXPECT_TRUE(planted.stdout_text.starts_with("priority=")) << planted.stdout_text;

    const std::string system = system_program_path(SCHTASKS_EXE);
    EXPECT_EQ(fs::path(system).filename(), L"schtasks.exe");
    EXPECT_TRUE(fs::exists(system)) << system;
    // The updater's runner is this runner.
    const CommandRunner updater_runner = system_command_runner();
    for (const CommandRunner& runner : {CommandRunner(&run_command), updater_runner}) {
        const CommandResult started = runner({system, "--echo"}, 20.0);
        EXPECT_NE(started.returncode, 7);
        EXPECT_EQ(started.stdout_text.find("priority="), std::string::npos) << started.stdout_text;
        for (const std::string bare : {"schtasks.exe", "schtasks", ".\\schtasks.exe", "\\Windows\\schtasks.exe"}) {
            EXPECT_THROW(runner({bare, "--echo"}, 20.0), CommandNotStarted) << bare;
        }
    }

    fs::current_path(previous);
    fs::remove_all(current);
    fs::remove(beside);
}

TEST(RunCommand, TheTimeOutKillsWhatTheProgramStartedAndHoldsItsOutputOpen)
{
    const std::wstring tag = std::to_wstring(GetCurrentProcessId());
    const std::wstring up_name = L"VelmoraLingerUp-" + tag;
    const std::wstring mutex_name = L"VelmoraLinger-" + tag;
    const HANDLE up = CreateEventW(nullptr, TRUE, FALSE, up_name.c_str());
    ASSERT_NE(up, nullptr);
    auto run = run_in_background(
        {win32_test::fixture_path().string(), "--grandchild", narrow(up_name), narrow(mutex_name)}, 6.0);
    // The copy the program started is up, holding its mutex, while the program itself has already ended.
    ASSERT_EQ(WaitForSingleObject(up, 20000), WAIT_OBJECT_0);
    CloseHandle(up);
    const HANDLE held = OpenMutexW(SYNCHRONIZE, FALSE, mutex_name.c_str());
    EXPECT_NE(held, nullptr);
    if (held != nullptr) {
        CloseHandle(held);
    }
    ASSERT_EQ(run.wait_for(TEST_BOUND), std::future_status::ready) << "what the program started held it up";
    EXPECT_THROW(run.get(), CommandTimedOut);
    // Killed with the job: nothing holds its mutex any more.
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, mutex_name.c_str()), nullptr);
}

} // namespace win32_command_runner_test
} // namespace velmora::platform::win32
