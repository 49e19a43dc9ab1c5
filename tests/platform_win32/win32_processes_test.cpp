#include "platform/win32/win32_processes.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "fixture_process.h"

namespace velmora::platform::win32 {
namespace win32_processes_test {

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

TEST(Win32ProcessList, ListsARunningProgramWithItsNameAndImagePath)
{
    const win32_test::FixtureProcess fixture;
    const Win32ProcessList list;
    const auto processes = list.processes();
    const auto found = std::find_if(processes.begin(), processes.end(),
                                    [&](const ProcessInfo& process) { return process.pid == fixture.pid(); });
    ASSERT_NE(found, processes.end());
    EXPECT_EQ(found->name, "WPHARMA.EXE");
    ASSERT_TRUE(found->image_path.has_value());
    EXPECT_EQ(lower(*found->image_path), lower(win32_test::fixture_path().string()));
    EXPECT_EQ(list.image_path(fixture.pid()), found->image_path);
}

TEST(Win32ProcessList, GivesNoImagePathForAProcessIdThatNamesNone)
{
    EXPECT_EQ(Win32ProcessList().image_path(0xFFFFFFF0u), std::nullopt);
}

} // namespace win32_processes_test
} // namespace velmora::platform::win32
