#include "platform/child_process.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/win32/wide_text.h"

#include "fixture_process.h"

namespace velmora::platform {
namespace win32_executable_path_test {

TEST(CurrentExecutablePath, IsTheFullPathOfThisTestProgram)
{
    const std::string path = current_executable_path();
    const std::filesystem::path read(win32::widen(path));
    EXPECT_TRUE(read.is_absolute()) << path;
    EXPECT_EQ(read.filename(), L"test_platform_win32.exe");
    EXPECT_TRUE(std::filesystem::equivalent(read.parent_path(), win32_test::test_folder()));
}

} // namespace win32_executable_path_test
} // namespace velmora::platform
