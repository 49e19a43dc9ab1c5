#include "platform/fonts.h"

#include <fstream>

#include <gtest/gtest.h>

#include "core/utf8_path.h"
#include "fixture_process.h"

namespace velmora::platform {
namespace win32_fonts_test {

TEST(Win32Fonts, TheSystemsFontFolderFirstAndAFileFoundThereUnderItsOwnName)
{
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0U);
    const std::vector<std::string> folders = default_font_folders();
    ASSERT_EQ(folders.size(), 2U);
    EXPECT_EQ(core::path_from_utf8(folders[0]), std::filesystem::path(windows) / L"Fonts");
    EXPECT_TRUE(folders[1].ends_with("\\Microsoft\\Windows\\Fonts")) << folders[1];
    EXPECT_EQ(font_stand_in("arial.ttf"), std::nullopt) << "Windows has Arial itself";

    // A folder with an accent, as a user's own fonts folder may have.
    const auto folder = win32_test::test_folder() / L"polices \u00e9l\u00e8ve";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / L"arialbd.ttf") << "font";
    const auto found = resolve_font_file(
        "arialbd.ttf", {core::utf8_of_path(win32_test::test_folder() / L"none"), core::utf8_of_path(folder)});
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(core::path_from_utf8(*found), folder / L"arialbd.ttf");
    EXPECT_EQ(resolve_font_file("arial.ttf", {core::utf8_of_path(folder)}), std::nullopt);
}

} // namespace win32_fonts_test
} // namespace velmora::platform
