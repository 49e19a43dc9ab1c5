#include "platform/folders.h"

#include <gtest/gtest.h>

#include "platform/executable_names.h"
#include "platform/line_end.h"

#include <windows.h>

namespace velmora::platform {
namespace win32_folders_test {

TEST(Win32Folders, WindowsPathsAreThemselvesAndTheKnownFoldersTheSystems)
{
    const auto program_data = system_known_folder(KnownFolder::ProgramData);
    ASSERT_TRUE(program_data.has_value());
    EXPECT_EQ(data_dir(), *program_data / DATA_FOLDER_NAME);

    EXPECT_EQ(map_windows_path("c:/ProgramData/../users\\Public\\"), std::filesystem::path(L"C:\\users\\Public"));
    EXPECT_EQ(map_windows_path("C:\\Donn\xC3\xA9"
                               "es\\ordonnance.pdf"),
              std::filesystem::path(L"C:\\Donn\u00E9es\\ordonnance.pdf"));
    EXPECT_EQ(map_windows_path("\\\\serveur\\partage\\x"), std::filesystem::path("\\\\serveur\\partage\\x"));
    const DWORD drives = GetLogicalDrives();
    for (char letter = 'D'; letter <= 'Y'; ++letter) {
        if ((drives & (1UL << (letter - 'A'))) == 0) {
            EXPECT_EQ(map_windows_path(std::string {letter, ':', '\\', 'x'}), std::nullopt) << letter;
            break;
        }
    }
}

TEST(Win32Folders, TheEnvironmentIsReadAsUtf8)
{
    ASSERT_TRUE(SetEnvironmentVariableW(L"VELMORA_FOLDER_TEST", L"C:\\Pharmacie \u00C9toile"));
    const EnvironmentLookup environment = process_environment();
    EXPECT_EQ(environment("VELMORA_FOLDER_TEST"), std::optional<std::string>("C:\\Pharmacie \xC3\x89toile"));
    // A Windows path in ProgramData goes through the drives as itself.
    std::wstring program_data(MAX_PATH, L'\0');
    program_data.resize(GetEnvironmentVariableW(L"ProgramData", program_data.data(), MAX_PATH));
    ASSERT_TRUE(SetEnvironmentVariableW(L"ProgramData", L"C:\\Pharmacie \u00C9toile"));
    EXPECT_EQ(data_dir(), std::filesystem::path(L"C:\\Pharmacie \u00C9toile\\Velmora"));
    SetEnvironmentVariableW(L"ProgramData", program_data.empty() ? nullptr : program_data.c_str());
    SetEnvironmentVariableW(L"VELMORA_FOLDER_TEST", nullptr);
    EXPECT_EQ(environment("VELMORA_FOLDER_TEST"), std::nullopt);
}

TEST(Win32Names, ProgramFilesKeepTheirNameAndTextLinesEndWithCrLf)
{
    EXPECT_EQ(native_executable_name("velmora_updater_wp.exe"), "velmora_updater_wp.exe");
    EXPECT_EQ(native_line_end(), "\r\n");
}

} // namespace win32_folders_test
} // namespace velmora::platform
