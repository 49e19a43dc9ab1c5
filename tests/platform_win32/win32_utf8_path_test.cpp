#include "core/utf8_path.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "fixture_process.h"

namespace velmora::core {
namespace win32_utf8_path_test {

// The narrow string of a path is read in the ANSI code page here: only the UTF-8 conversion names "é" rightly.
TEST(Utf8Path, NamesAnAccentedFolderBothWays)
{
    const std::string utf8_name = "Pharmacie \xC3\xA9t\xC3\xA9 \xE2\x82\xAC";
    const std::wstring wide_name = L"Pharmacie \u00e9t\u00e9 \u20ac";
    const std::filesystem::path folder = platform::win32_test::test_folder() / path_from_utf8(utf8_name);
    EXPECT_EQ(folder.filename().wstring(), wide_name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / path_from_utf8("sous-dossier \xC3\xA0 part"));
    std::ofstream(folder / L"Velmora.exe") << "exe";

    // Found by its wide name, as Windows lists it.
    WIN32_FIND_DATAW found {};
    const std::wstring pattern = (platform::win32_test::test_folder() / (wide_name + L"*")).wstring();
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    EXPECT_EQ(std::wstring(found.cFileName), wide_name);

    const std::string text = utf8_of_path(folder / L"Velmora.exe");
    EXPECT_TRUE(text.ends_with("\\" + utf8_name + "\\Velmora.exe")) << text;
    EXPECT_EQ(path_from_utf8(text), folder / L"Velmora.exe");
    EXPECT_TRUE(std::filesystem::is_regular_file(path_from_utf8(text)));
    EXPECT_EQ(utf8_of_path(path_from_utf8("")), "");
}

} // namespace win32_utf8_path_test
} // namespace velmora::core
