#include "fixture_process.h"

#include <atomic>
#include <stdexcept>

#include "fixture/fixture_layout.h"

namespace velmora::platform::win32_test {

std::filesystem::path test_folder()
{
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
    return std::filesystem::path(path).parent_path();
}

std::filesystem::path fixture_path()
{
    return test_folder() / L"WPHARMA.EXE";
}

FixtureProcess::FixtureProcess(const std::vector<std::wstring>& flags)
{
    static std::atomic<int> started{0};
    const std::wstring event_name =
        L"VelmoraFixtureReady-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++started);
    const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
    std::wstring command = L"\"" + fixture_path().wstring() + L"\" --ready " + event_name;
    for (const std::wstring& flag : flags) {
        command += L" " + flag;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION information{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &information)) {
        CloseHandle(ready);
        throw std::runtime_error("WPHARMA.EXE could not be started");
    }
    CloseHandle(information.hThread);
    process_ = information.hProcess;
    pid_ = information.dwProcessId;
    const HANDLE waited[] = {ready, process_};
    const DWORD outcome = WaitForMultipleObjects(2, waited, FALSE, 20000);
    CloseHandle(ready);
    if (outcome != WAIT_OBJECT_0) {
        end();
        throw std::runtime_error("WPHARMA.EXE did not bring its windows up");
    }
}

FixtureProcess::~FixtureProcess()
{
    end();
}

HWND FixtureProcess::billing_window() const
{
    for (HWND window = FindWindowExW(nullptr, nullptr, fixture::BILLING_CLASS, nullptr); window != nullptr;
         window = FindWindowExW(nullptr, window, fixture::BILLING_CLASS, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == pid_) {
            return window;
        }
    }
    return nullptr;
}

void FixtureProcess::end()
{
    if (process_ != nullptr) {
        TerminateProcess(process_, 0);
        WaitForSingleObject(process_, 10000);
        CloseHandle(process_);
        process_ = nullptr;
    }
}

} // namespace velmora::platform::win32_test
