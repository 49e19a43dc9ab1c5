#include "platform/file_write_steps.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include "fixture_process.h"
#include "platform/held_folder.h"

namespace velmora::platform {
namespace win32_file_write_steps_test {

std::string content_of(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A second process holding the file open for reading, sharing as the letters say (r, w, d).
win32_test::FixtureProcess holder(const std::filesystem::path& file, const wchar_t* sharing)
{
    return win32_test::FixtureProcess({L"--hold", L"\"" + file.wstring() + L"\"", sharing});
}

std::size_t occurrences(const std::string& text, std::string_view part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

TEST(FileWriteSteps, ReplaceAFileAnotherProcessHoldsOpenForReadingAndLeaveItWhole)
{
    namespace fs = std::filesystem;
    const fs::path file = win32_test::test_folder() / L"held_settings.json";
    const auto settings = [](char fill) { return "{\"settings\": \"" + std::string(200'000, fill) + "\"}\r\n"; };
    std::ofstream(file, std::ios::binary) << settings('0');
    std::ostringstream logged;
    const core::FileReplacer replacer(
        file_write_steps(),
        std::make_shared<spdlog::logger>("file_write_steps_test",
                                         std::make_shared<spdlog::sinks::ostream_sink_mt>(logged)));

    {
        // Sharing deletion: Windows may rename the new file over the held one; Wine 8 refuses a rename over any
        // open file, and the file is then rewritten in place. Whole either way.
        const auto held = holder(file, L"rwd");
        const core::AtomicWriteResult replaced = replacer.write(core::file_below(file, 0), settings('1'));
        EXPECT_TRUE(replaced.saved()) << replaced.error.message();
        EXPECT_EQ(content_of(file), settings('1'));
    }
    {
        // Not sharing deletion: the rename is refused and the file rewritten in place, each time.
        const auto held = holder(file, L"rw");
        for (const char fill : {'2', '3'}) {
            const core::AtomicWriteResult in_place = replacer.write(core::file_below(file, 0), settings(fill));
            EXPECT_EQ(in_place.outcome, core::AtomicWriteOutcome::WrittenInPlace) << in_place.error.message();
            EXPECT_EQ(in_place.error, std::errc::permission_denied) << in_place.error.message();
            EXPECT_TRUE(core::is_refused_rename(in_place.error));
            EXPECT_EQ(content_of(file), settings(fill));
        }
    }
    {
        // Sharing neither writing nor deleting: nothing can be written, and the file stays as it was.
        const auto held = holder(file, L"r");
        const core::AtomicWriteResult refused = replacer.write(core::file_below(file, 0), settings('4'));
        EXPECT_EQ(refused.outcome, core::AtomicWriteOutcome::Failed);
        EXPECT_EQ(content_of(file), settings('3'));
    }
    // The fallback is logged once for the replacer's life; no temporary file is left behind.
    EXPECT_EQ(occurrences(logged.str(), "rewritten in place"), 1u) << logged.str();
    EXPECT_FALSE(fs::exists(file.wstring() + L".tmp"));
    fs::remove(file);
}

TEST(FileWriteSteps, TheTemporaryFileCannotBeSwappedAwayAndIsRenamedByItsHandle)
{
    namespace fs = std::filesystem;
    const fs::path folder = win32_test::test_folder() / L"swap_réglages";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / L"config.json";
    std::ofstream(file, std::ios::binary) << "old";
    // Between the write and the rename, another program tries to move the fresh temporary file away (to put a link
    // in its place) or to remove it: its handle shares no deletion, so neither passes.
    core::AtomicWriteSteps steps = file_write_steps();
    int tried = 0;
    steps.rename_over
        = [&tried, real = steps.rename_over](const core::NativeFile& written, const core::FileInFolder& from,
                                             const core::FileInFolder& to) {
              ++tried;
              const fs::path moved = from.path.wstring() + L".moved";
              EXPECT_FALSE(MoveFileExW(from.path.c_str(), moved.c_str(), 0));
              EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
              EXPECT_FALSE(DeleteFileW(from.path.c_str()));
              return real(written, from, to);
          };
    const core::AtomicWriteResult result = core::unheld::replace_file(file, "new", steps, core::InPlaceFallback::No);
    EXPECT_EQ(result.outcome, core::AtomicWriteOutcome::Replaced) << result.error.message();
    EXPECT_EQ(tried, 1);
    EXPECT_EQ(content_of(file), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    fs::remove_all(folder);
}

TEST(FileWriteSteps, ACleanupAsTheTemporaryFileAppearsFindsItHeld)
{
    namespace fs = std::filesystem;
    const fs::path folder = win32_test::test_folder() / L"sweep_réglages";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto held = hold_folder(folder, 0, FolderMaking::existing_only);
    std::vector<std::size_t> removed;
    const core::WriteStepHooks sweep {.temporary_named = [&](const fs::path&) {
        removed.push_back(remove_leftover_files(
            *held, [](const FolderEntry& entry) { return core::is_fresh_temporary_name(entry.name); }));
    }};
    const core::AtomicWriteResult result
        = core::unheld::replace_file(folder / L"config.json", "new",
                             core::system_write_steps(core::NewFileAccess::usual, sweep), core::InPlaceFallback::No);
    EXPECT_EQ(result.outcome, core::AtomicWriteOutcome::Replaced) << result.error.message();
    EXPECT_EQ(removed, std::vector<std::size_t> {0});
    EXPECT_EQ(content_of(folder / L"config.json"), "new");
    fs::remove_all(folder);
}

TEST(FileWriteSteps, AnErrorOtherThanARefusalKeepsItsWindowsCode)
{
    const core::AtomicWriteSteps steps = file_write_steps();
    const auto held = hold_folder(win32_test::test_folder(), 0, FolderMaking::existing_only);
    core::NativeFile written;
    const std::error_code error = steps.write_synced({*held, "settings*.json"}, "x", written);
    EXPECT_EQ(error, (std::error_code {ERROR_INVALID_NAME, std::system_category()})) << error.message();
    EXPECT_FALSE(core::is_refused_rename(error));
    const auto missing = win32_test::test_folder() / L"no such folder" / L"settings.json";
    const std::error_code unreached = core::unheld::replace_file(missing, "x", steps, core::InPlaceFallback::No).error;
    EXPECT_EQ(unreached, (std::error_code {ERROR_FILE_NOT_FOUND, std::system_category()})) << unreached.message();
}

} // namespace win32_file_write_steps_test
} // namespace velmora::platform
