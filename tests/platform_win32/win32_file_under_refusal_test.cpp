// The writes' refusal of a name that Windows would take for another: a UTF-16 unit without its pair (which the
// program's UTF-8 gives as U+FFFD), a stream of another file (":"), a "\" separator, a "." or ".." part that the
// system would tidy away.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "core/atomic_write.h"
#include "core/file_under.h"
#include "core/utf8_path.h"
#include "core/write_refusal.h"
#include "fixture_process.h"

namespace velmora::core {
namespace {

namespace fs = std::filesystem;

std::string content_of(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Win32FileUnderRefusal, ANameWindowsWouldTakeForAnotherIsRefusedAndNothingIsWritten)
{
    const fs::path root = platform::win32_test::test_folder() / L"file_under_refusal";
    fs::remove_all(root);
    fs::create_directories(root / L"a");
    std::ofstream(root / L"mine.txt", std::ios::binary) << "mine";
    std::ofstream(root / L"theirs\uFFFD.txt", std::ios::binary) << "theirs";
    const FileUnder mine {.root = root, .file = root / L"mine.txt"};

    const struct {
        const char* what;
        FileUnder target;
        WriteRefusal refusal;
    } forms[] = {
        {"a lone surrogate", {.root = root, .file = root / std::wstring(L"theirs\xD800.txt")},
         WriteRefusal::unsayable_name},
        {"a stream of another file", {.root = root, .file = root / L"mine.txt:stream"}, WriteRefusal::not_one_name},
        {"a sibling through a backslash", mine.sibling("a\\mine.txt"), WriteRefusal::not_one_name},
        {"a sibling on a drive", mine.sibling("C:mine.txt"), WriteRefusal::not_one_name},
        {"a .. part", {.root = root, .file = root / L"a" / L".." / L"mine.txt"}, WriteRefusal::dot_part},
        {"a . part", {.root = root, .file = root / L"." / L"mine.txt"}, WriteRefusal::dot_part},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.what);
        EXPECT_EQ(hold_write_folder(form.target).error, make_error_code(form.refusal));
        EXPECT_FALSE(replace_file(form.target, "written", system_write_steps(), InPlaceFallback::No).saved());
    }
    EXPECT_FALSE(rename_file(mine, "a\\mine.txt"));
    EXPECT_EQ(content_of(root / L"mine.txt"), "mine");
    EXPECT_EQ(content_of(root / L"theirs\uFFFD.txt"), "theirs");
    EXPECT_FALSE(fs::exists(root / L"a" / L"mine.txt"));
    EXPECT_EQ(fs::file_size(root / L"mine.txt"), 4U);
}

} // namespace
} // namespace velmora::core
