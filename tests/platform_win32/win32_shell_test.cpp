#include "platform/win32/win32_shell.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "fixture/fixture_layout.h"
#include "fixture_process.h"
#include "platform/win32/wide_text.h"

namespace velmora::platform::win32 {
namespace win32_shell_test {

TEST(Win32ShellFiles, StartsAProgramOnItsOwnWithItsArgumentsIntactAndReportsWhatTheShellRefuses)
{
    const std::wstring event_name = L"VelmoraShellStarted-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE started = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
    ASSERT_NE(started, nullptr);
    Win32ShellFiles shell;
    // The fixture signals the event named by its argument once its windows are up.
    shell.start_detached({narrow(win32_test::fixture_path().wstring()), "--ready", narrow(event_name)});
    EXPECT_EQ(WaitForSingleObject(started, 20000), WAIT_OBJECT_0);
    CloseHandle(started);
    // Ended here: the shell never waits for what it starts.
    if (const HWND billing = FindWindowW(fixture::BILLING_CLASS, nullptr); billing != nullptr) {
        DWORD pid = 0;
        GetWindowThreadProcessId(billing, &pid);
        if (const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid); process != nullptr) {
            TerminateProcess(process, 0);
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
    }

    const std::string missing = narrow((win32_test::test_folder() / L"no_such_sheet.pdf").wstring());
    EXPECT_THROW(shell.open_default(missing), ShellError);
    EXPECT_THROW(shell.print(missing), ShellError);
    EXPECT_THROW(shell.start_detached({narrow((win32_test::test_folder() / L"no_such_program.exe").wstring())}),
                 ShellError);
    EXPECT_THROW(shell.start_detached({}), ShellError);
}

TEST(Win32ShellFiles, ABareProgramNameIsTakenFromTheWindowsFoldersNeverFromTheCurrentOne)
{
    std::wstring windows(MAX_PATH, L'\0');
    windows.resize(GetWindowsDirectoryW(windows.data(), MAX_PATH));
    std::wstring system(MAX_PATH, L'\0');
    system.resize(GetSystemDirectoryW(system.data(), MAX_PATH));
    const auto explorer = program_to_start("explorer");
    ASSERT_TRUE(explorer.has_value());
    EXPECT_EQ(explorer->filename(), L"explorer.exe");
    EXPECT_TRUE(explorer->parent_path() == windows || explorer->parent_path() == system) << explorer->string();
    EXPECT_EQ(program_to_start("cmd.exe"), std::filesystem::path(system) / L"cmd.exe");
    const std::string fixture = narrow(win32_test::fixture_path().wstring());
    EXPECT_EQ(program_to_start(fixture), win32_test::fixture_path());

    // The fixture sits in the current folder, which a bare name never reaches.
    ASSERT_TRUE(SetCurrentDirectoryW(win32_test::test_folder().c_str()));
    EXPECT_EQ(program_to_start("WPHARMA.EXE"), std::nullopt);
    EXPECT_EQ(program_to_start("WPHARMA"), std::nullopt);
    EXPECT_THROW(Win32ShellFiles().start_detached({"WPHARMA.EXE", "--ready", "unused"}), ShellError);
}

TEST(Win32UrlOpener, HandsOnlyHttpAndHttpsLinksWithAHostToTheBrowser)
{
    for (const char* link : {"https://ameli.example/fiche?x=1", "HTTP://10.0.0.2:8080/", "https://[::1]/a",
                             "https://user@host.example"}) {
        EXPECT_TRUE(is_browser_link(link)) << link;
    }
    for (const char* link : {"file:///C:/Windows/System32/calc.exe", "ftp://host.example/", "javascript:alert(1)",
                             "https:///no-host", "http://:80/", "https://host.example/a b",
                             "https://host.example/\"-x", "mailto:a@b.example", "C:\\Windows\\notepad.exe", ""}) {
        EXPECT_FALSE(is_browser_link(link)) << link;
        EXPECT_THROW(Win32UrlOpener().open_url(link), std::runtime_error) << link;
    }
}

} // namespace win32_shell_test
} // namespace velmora::platform::win32
