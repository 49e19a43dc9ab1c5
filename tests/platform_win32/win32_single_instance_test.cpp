#include "platform/single_instance.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "fixture_process.h"

namespace velmora::platform {
namespace win32_single_instance_test {

constexpr wchar_t LOCK_FILE_VARIABLE[] = L"VELMORA_TEST_LOCK_FILE";
constexpr wchar_t LOCK_EXPECT_VARIABLE[] = L"VELMORA_TEST_LOCK_EXPECT";

std::wstring variable(const wchar_t* name)
{
    std::wstring value(1024, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), 1024));
    return value;
}

// This test program started again to run only the other process's side; its exit code says whether that side
// found the lock as its parent expected.
DWORD run_other_process(const std::filesystem::path& lock_file, const wchar_t* expect)
{
    SetEnvironmentVariableW(LOCK_FILE_VARIABLE, lock_file.c_str());
    SetEnvironmentVariableW(LOCK_EXPECT_VARIABLE, expect);
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
    std::wstring command = L"\"" + self + L"\" --gtest_brief=1 --gtest_filter=InstanceFileLockOtherProcess.*";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION information{};
    const BOOL started =
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &information);
    SetEnvironmentVariableW(LOCK_FILE_VARIABLE, nullptr);
    SetEnvironmentVariableW(LOCK_EXPECT_VARIABLE, nullptr);
    if (!started) {
        return 1000;
    }
    CloseHandle(information.hThread);
    DWORD code = 1001;
    if (WaitForSingleObject(information.hProcess, 30000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(information.hProcess, &code);
    }
    CloseHandle(information.hProcess);
    return code;
}

TEST(InstanceFileLockOtherProcess, FindsTheLockAsItsParentExpects)
{
    const std::wstring file = variable(LOCK_FILE_VARIABLE);
    if (file.empty()) {
        GTEST_SKIP() << "run by InstanceFileLock's tests in another process";
    }
    const auto lock = InstanceFileLock::try_acquire(file);
    EXPECT_EQ(lock.has_value(), variable(LOCK_EXPECT_VARIABLE) == L"taken");
}

TEST(InstanceFileLock, RefusedToASecondOpenAndToAnotherProcessUntilReleased)
{
    const auto file = win32_test::test_folder() / L"velmora_wp.lock";
    std::filesystem::remove(file);
    {
        auto held = InstanceFileLock::try_acquire(file);
        ASSERT_TRUE(held.has_value());
        held->replace_content("4242");
        held->replace_content("17");
        EXPECT_FALSE(InstanceFileLock::try_acquire(file).has_value()) << "a second open of this process";
        EXPECT_EQ(run_other_process(file, L"refused"), 0U);

        // Moved, the lock stays held.
        const InstanceFileLock moved = std::move(*held);
        held.reset();
        EXPECT_EQ(run_other_process(file, L"refused"), 0U);
    }
    EXPECT_EQ(run_other_process(file, L"taken"), 0U);
    std::ifstream written(file, std::ios::binary);
    std::stringstream content;
    content << written.rdbuf();
    EXPECT_EQ(content.str(), "17") << "the content replaced, not appended to";
    EXPECT_TRUE(InstanceFileLock::try_acquire(file).has_value());
}

TEST(ProcessExists, TrueForThisProcessAndFalseForOneThatEnded)
{
    EXPECT_TRUE(process_exists(current_process_id()));
    EXPECT_EQ(current_process_id(), GetCurrentProcessId());
    DWORD ended_pid = 0;
    {
        win32_test::FixtureProcess fixture;
        ended_pid = fixture.pid();
        EXPECT_TRUE(process_exists(ended_pid));
    }
    EXPECT_FALSE(process_exists(ended_pid));
    EXPECT_FALSE(process_exists(0));
}

} // namespace win32_single_instance_test
} // namespace velmora::platform
