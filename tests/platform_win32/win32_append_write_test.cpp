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

} // namespace win32_append_write_test
} // namespace velmora::core
