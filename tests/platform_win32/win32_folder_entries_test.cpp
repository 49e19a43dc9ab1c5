// A folder listed with names other programs give files on NTFS: accented, outside the ANSI code page, a surrogate
// without its pair. Each comes as well-formed UTF-8 and the entry is reached through its listed path.

#include "core/folder_entries.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "fixture_process.h"

namespace velmora::core {
namespace win32_folder_entries_test {

struct OddName {
    std::wstring on_disk;
    std::string listed;
};

std::filesystem::path fresh_folder(const wchar_t* name)
{
    const std::filesystem::path folder = platform::win32_test::test_folder() / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Creates the file; the error when the file system refuses the name.
DWORD create_file(const std::filesystem::path& file)
{
    const HANDLE handle
        = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    CloseHandle(handle);
    return ERROR_SUCCESS;
}

// Lists the folder and checks each name: listed as `listed`, and removed through the listed path.
void expect_listed_and_removed(const std::filesystem::path& folder, const std::vector<OddName>& names)
{
    const auto entries = folder_entries(folder);
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), names.size());
    for (const auto& [on_disk, listed] : names) {
        SCOPED_TRACE(listed);
        const auto found = std::find_if(entries->begin(), entries->end(), [&](const FolderEntry& entry) {
            return entry.path.filename().native() == on_disk;
        });
        ASSERT_NE(found, entries->end());
        EXPECT_EQ(found->name, listed);
        EXPECT_TRUE(DeleteFileW(found->path.c_str())) << GetLastError();
    }
    EXPECT_TRUE(folder_entries(folder)->empty());
}

TEST(FolderEntries, ListsNamesOutsideTheAnsiCodePageAsUtf8)
{
    const std::filesystem::path folder = fresh_folder(L"folder entries");
    const std::vector<OddName> names = {
        {L"H\u00e9l\u00e8ne.pdf", "H\xC3\xA9l\xC3\xA8ne.pdf"},
        // A surrogate pair: one character outside the first plane.
        {L"wph\xD83D\xDE00.pdf", "wph\xF0\x9F\x98\x80.pdf"},
        {L"\u0391\u03b8\u03ae\u03bd\u03b1 \u2116 3.pdf", "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 \xE2\x84\x96 3.pdf"},
    };
    for (const auto& name : names) {
        ASSERT_EQ(create_file(folder / name.on_disk), static_cast<DWORD>(ERROR_SUCCESS));
    }
    expect_listed_and_removed(folder, names);
}

// NTFS takes a name with a surrogate without its pair, which any account may give a file in a shared folder; the
// library's own narrow text of that name throws.
TEST(FolderEntries, ListsANameWithALoneSurrogate)
{
    const std::filesystem::path folder = fresh_folder(L"folder entries lone");
    const OddName lone = {L"wph\xD800.pdf.tmp", "wph\xEF\xBF\xBD.pdf.tmp"};
    const DWORD refused = create_file(folder / lone.on_disk);
    if (refused != ERROR_SUCCESS) {
        // The name as the listing would give it.
        FolderEntry entry;
        ASSERT_NO_THROW(entry = FolderEntry::listed_as(folder / lone.on_disk));
        EXPECT_EQ(entry.name, lone.listed);
        EXPECT_EQ(entry.path.filename().native(), lone.on_disk);
        GTEST_SKIP()
            << "this file system refuses a name with a lone surrogate (CreateFileW: error " << refused
            << "; Wine does, NTFS takes any 16-bit units): only the conversion of such a listed name was checked";
    }
    expect_listed_and_removed(folder, {lone});
}

} // namespace win32_folder_entries_test
} // namespace velmora::core
