// core's append to a journal on Windows: at the end of the file, made when missing, never into a folder or a
// reparse point.

#include "core/append_write.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "fixture_process.h"

#include <windows.h>

namespace velmora::core {
namespace win32_append_write_test {

namespace fs = std::filesystem;

std::string content_of(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AppendToFile, LinesGoAtTheEndOfAFileMadeWhenMissingAndAFolderIsRefused)
{
    const fs::path folder = platform::win32_test::test_folder() / L"journal été";
    fs::remove_all(folder);
    fs::create_directories(folder / L"dossier.jsonl");
    const fs::path journal = folder / L"file é.jsonl";
    EXPECT_FALSE(unheld::append_to_file(journal, "un\r\n"));
    EXPECT_FALSE(unheld::append_to_file(journal, "deux\r\n"));
    EXPECT_EQ(content_of(journal), "un\r\ndeux\r\n");
    EXPECT_TRUE(unheld::append_to_file(folder / L"dossier.jsonl", "x"));
    EXPECT_TRUE(fs::is_empty(folder / L"dossier.jsonl"));
}

TEST(AppendToFile, ASecondNameOfAFileElsewhereIsRefusedAndThatFileLeftAsItWas)
{
    const fs::path folder = platform::win32_test::test_folder() / L"journal second nom";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path victim = folder / L"victime é.txt";
    std::ofstream(victim, std::ios::binary) << "do not touch";
    const fs::path second = folder / L"hds_queue.jsonl";
    ASSERT_TRUE(CreateHardLinkW(second.c_str(), victim.c_str(), nullptr)) << GetLastError();
    EXPECT_EQ(unheld::append_to_file(second, "x\r\n"), std::errc::too_many_links);
    EXPECT_EQ(content_of(victim), "do not touch");
}

TEST(AppendToFile, ALinkAtTheNameIsRefusedAndWhatItLeadsToLeftAsItWas)
{
    const fs::path folder = platform::win32_test::test_folder() / L"journal lien";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path victim = folder / L"victim.txt";
    std::ofstream(victim, std::ios::binary) << "do not touch";
    const fs::path link = folder / L"hds_queue.jsonl";
    const bool made
        = CreateSymbolicLinkW(link.c_str(), victim.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
    const DWORD attributes = GetFileAttributesW(link.c_str());
    if (!made || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        GTEST_SKIP() << "this system makes no symbolic link (Wine 8's CreateSymbolicLinkW makes nothing)";
    }
    EXPECT_EQ(unheld::append_to_file(link, "x\r\n"), std::errc::too_many_symbolic_link_levels);
    EXPECT_EQ(content_of(victim), "do not touch");
}

// Windows refuses to open a junction as a file as it refuses a folder ("access denied"): what stands at the name
// tells which, so that a junction is refused as the link it is.
TEST(OwnFileOpening, ARefusedOpeningIsALinksWhenALinkStandsAtTheName)
{
    const std::error_code denied(ERROR_ACCESS_DENIED, std::system_category());
    const std::error_code sharing(ERROR_SHARING_VIOLATION, std::system_category());
    const struct {
        std::error_code system;
        EntryKind at_name;
        bool refused_as_link;
    } cases[] = {
        {denied, EntryKind::link, true},
        {sharing, EntryKind::link, true},
        {denied, EntryKind::folder, false},
        {sharing, EntryKind::regular, false},
        {denied, EntryKind::unreadable, false},
    };
    for (const auto& c : cases) {
        const std::error_code told = own_file_opening_error(c.system, c.at_name);
        EXPECT_EQ(told == std::errc::too_many_symbolic_link_levels, c.refused_as_link) << c.system.message();
        EXPECT_EQ(is_refused_entry(told), c.refused_as_link) << c.system.message();
        if (!c.refused_as_link) {
            EXPECT_EQ(told, c.system);
        }
    }
    // A real folder at the name is still no link: its opening keeps the system's refusal.
    const fs::path folder = platform::win32_test::test_folder() / L"ouverture dossier";
    fs::remove_all(folder);
    fs::create_directories(folder / L"kept");
    const OwnFileOpening opened = unheld::open_own_file(folder, OwnFileUse::read_write);
    EXPECT_TRUE(opened.error);
    EXPECT_FALSE(is_refused_entry(opened.error)) << opened.error.message();
}

} // namespace win32_append_write_test
} // namespace velmora::core
