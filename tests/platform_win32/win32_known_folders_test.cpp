#include "platform/known_folder.h"

#include <algorithm>
#include <cwctype>

#include <gtest/gtest.h>

#include <windows.h>

namespace velmora::platform {
namespace win32_known_folders_test {

std::wstring upper(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towupper(c); });
    return text;
}

std::wstring variable(const wchar_t* name)
{
    std::wstring value(32767, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
    return value;
}

TEST(KnownFolders, AreTheFoldersTheSessionNamesAndSitOnAFixedDrive)
{
    struct Case {
        KnownFolder folder;
        const wchar_t* variable;
    };
    const auto drives = fixed_drives();
    ASSERT_FALSE(drives.empty());
    EXPECT_NE(std::find(drives.begin(), drives.end(), std::filesystem::path(L"C:\\")), drives.end());
    for (const Case& row : {Case{KnownFolder::Public, L"PUBLIC"}, Case{KnownFolder::LocalAppData, L"LOCALAPPDATA"},
                            Case{KnownFolder::ProgramData, L"ProgramData"},
                            Case{KnownFolder::ProgramFiles, L"ProgramFiles"},
                            Case{KnownFolder::ProgramFilesX86, L"ProgramFiles(x86)"}}) {
        const auto folder = system_known_folder(row.folder);
        ASSERT_TRUE(folder.has_value()) << row.variable;
        EXPECT_TRUE(folder->is_absolute()) << folder->string();
        EXPECT_EQ(upper(folder->wstring()), upper(variable(row.variable))) << row.variable;
        EXPECT_NE(std::find(drives.begin(), drives.end(), folder->root_path()), drives.end()) << folder->string();
    }
}

} // namespace win32_known_folders_test
} // namespace velmora::platform
