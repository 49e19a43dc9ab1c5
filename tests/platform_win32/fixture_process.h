#pragma once

// The fixture program WPHARMA.EXE (built beside the tests) started for one test and ended with it.

#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>

namespace velmora::platform::win32_test {

std::filesystem::path test_folder();
std::filesystem::path fixture_path();

class FixtureProcess {
public:
    // Starts WPHARMA.EXE with `flags` and waits until its windows are up.
    explicit FixtureProcess(const std::vector<std::wstring>& flags = {});
    ~FixtureProcess();
    FixtureProcess(const FixtureProcess&) = delete;
    FixtureProcess& operator=(const FixtureProcess&) = delete;

    DWORD pid() const { return pid_; }
    // The billing window of this process, found by its class.
    HWND billing_window() const;
    void end();

private:
    HANDLE process_ = nullptr;
    DWORD pid_ = 0;
};

} // namespace velmora::platform::win32_test
