// Removing a link at a file's name on Windows: no real folder and no file is taken for one. Wine makes no symbolic
// link and no junction, so the removal of a real one is checked by InstanceFileLock's junction test where the system
// makes one.

#include "platform/link_entry.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "fixture_process.h"

namespace velmora::platform {
namespace win32_link_entry_test {

namespace fs = std::filesystem;

TEST(RemoveLinkEntry, AFolderAFileOrNothingIsNoLinkAndStays)
{
    const fs::path folder = win32_test::test_folder() / L"entrée lien";
    fs::remove_all(folder);
    fs::create_directories(folder / L"dossier.lock" / L"kept");
    {
        std::ofstream(folder / L"fichier.lock", std::ios::binary) << "do not touch";
    }
    fs::create_directories(folder / L"vide.lock");
    for (const wchar_t* name : {L"dossier.lock", L"vide.lock", L"fichier.lock", L"absent.lock"}) {
        EXPECT_FALSE(remove_link_entry(folder / name));
    }
    EXPECT_TRUE(fs::exists(folder / L"dossier.lock" / L"kept"));
    EXPECT_TRUE(fs::is_directory(folder / L"vide.lock"));
    EXPECT_EQ(fs::file_size(folder / L"fichier.lock"), 12U);
}

} // namespace win32_link_entry_test
} // namespace velmora::platform
