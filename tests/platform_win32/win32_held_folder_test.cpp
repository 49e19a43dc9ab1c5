#include "platform/win32/win32_held_folder.h"

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <windows.h>

#include "fixture_process.h"

namespace velmora::platform::win32 {
namespace win32_held_folder_test {

namespace fs = std::filesystem;

fs::path fresh(const wchar_t* name)
{
    const auto path = win32_test::test_folder() / name;
    fs::remove_all(path);
    return path;
}

std::string read_all(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Win32HeldFolder, MakesItsFoldersAndAppendsRenamesAndRemovesInThem)
{
    const auto base = fresh(L"held_base");
    fs::create_directories(base);
    const auto folder = base / "Velmora" / "logs";
    const auto held = hold_folder(folder, 2);
    EXPECT_EQ(held->path(), folder);
    held->append("updater.log")->write("one\n");
    {
        const auto again = held->append("updater.log");
        EXPECT_EQ(again->size_at_opening(), 4U);
        again->write("two\n");
    }
    EXPECT_EQ(read_all(folder / "updater.log"), "one\ntwo\n");

    // While held, neither folder is renamed, so nothing takes its place.
    EXPECT_FALSE(MoveFileExW(folder.c_str(), (base / "Velmora" / "moved").c_str(), 0));
    EXPECT_FALSE(MoveFileExW((base / "Velmora").c_str(), (base / "moved").c_str(), 0));

    EXPECT_TRUE(held->rename("updater.log", "updater.log.1"));
    EXPECT_FALSE(held->rename("updater.log", "updater.log.1")) << "nothing left to rename";
    EXPECT_TRUE(held->holds("updater.log.1"));
    EXPECT_FALSE(held->holds("updater.log"));
    EXPECT_TRUE(held->remove("updater.log.1"));
    EXPECT_FALSE(held->remove("updater.log.1"));
}

// Wine makes no junction and no second name: the entry reader plays them on real folders and files, which the
// held folder must then leave as they are.
TEST(Win32HeldFolder, RefusesJunctionsLinksAndSecondNamesWithoutWritingThrough)
{
    const auto base = fresh(L"held_refusals");
    const auto folder = base / "Velmora" / "logs";
    fs::create_directories(folder);
    std::ofstream(folder / "updater.log", std::ios::binary) << "other file\n";
    fs::create_directories(folder / "updater.log.1");

    struct Case {
        const char* name;
        fs::path played;
        EntryFacts facts;
        bool folder_refused;
    };
    const Case cases[] = {
        {"a junction on logs", folder, {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 1}, true},
        {"a junction on the data folder",
         base / "Velmora",
         {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 1},
         true},
        {"a symbolic link on the file", folder / "updater.log", {FILE_ATTRIBUTE_REPARSE_POINT, 1}, false},
        {"a second name of a file elsewhere", folder / "updater.log", {FILE_ATTRIBUTE_ARCHIVE, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EntryReader played = [&](void* handle, const fs::path& path) {
            return path == c.played ? c.facts : entry_facts_of(handle, path);
        };
        if (c.folder_refused) {
            EXPECT_THROW(hold_folder_with(folder, 2, played), RefusedEntry);
        } else {
            const auto held = hold_folder_with(folder, 2, played);
            EXPECT_THROW(held->append("updater.log"), RefusedEntry);
        }
        EXPECT_EQ(read_all(folder / "updater.log"), "other file\n");
    }
    // A folder where the file should be, for real.
    EXPECT_THROW(hold_folder(folder, 2)->append("updater.log.1"), RefusedEntry);
    EXPECT_TRUE(fs::is_empty(folder / "updater.log.1"));
    // A file where a folder should be.
    EXPECT_THROW(hold_folder(folder / "updater.log" / "logs", 3), RefusedEntry);
}

// A reader of updater.log in another process: one that shares writing leaves the log appended to; one that does
// not makes the opening fail with the system's sharing violation, a failure of the place and no refusal (the
// updater's log then goes on in its own folder, as for a refusal), the file left as it was.
TEST(Win32HeldFolder, AReaderWithoutWriteSharingFailsTheOpeningWithTheSharingViolation)
{
    const auto folder = fresh(L"held_shared") / "Velmora" / "logs";
    fs::create_directories(folder);
    const auto file = folder / "updater.log";
    struct Case {
        const wchar_t* sharing;
        bool appended;
    };
    const Case cases[] = {{L"rw", true}, {L"r", false}, {L"rd", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fs::path(c.sharing).string());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << "earlier\n";
        const win32_test::FixtureProcess holder({L"--hold", L"\"" + file.wstring() + L"\"", c.sharing});
        const auto held = hold_folder(folder, 2);
        if (c.appended) {
            held->append("updater.log")->write("next\n");
            EXPECT_EQ(read_all(file), "earlier\nnext\n");
            continue;
        }
        try {
            held->append("updater.log");
            ADD_FAILURE() << "opened despite the holder";
        } catch (const RefusedEntry& refused) {
            ADD_FAILURE() << "taken for a refusal: " << refused.what();
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code().value(), ERROR_SHARING_VIOLATION) << error.what();
        }
        EXPECT_EQ(read_all(file), "earlier\n");
    }
}

// An empty held folder can be made a mount point in place (attribute access alone, which no sharing refuses):
// its path then leads elsewhere while the held handle stays on the folder. Wine makes no mount point, so the
// test moves the trusted base away and puts another tree at its path, from the entry reader, once the folder
// named is held: the folders are made, the file opened and entries looked up in the held folders. (Wine renames
// and removes a file by the path it was opened with, so a rename or a removal after the move shows nothing
// here; both act by handle too, MakesItsFoldersAndAppendsRenamesAndRemovesInThem.)
TEST(Win32HeldFolder, OpensAndLooksUpInTheHeldFoldersWhereverTheirPathLeadsAfterwards)
{
    struct Case {
        const char* name;
        fs::path held_at; // the folder held when the path is made to lead elsewhere
    };
    const auto base = fresh(L"held_led_away");
    const auto away = fresh(L"held_led_away_moved");
    const Case cases[] = {
        {"logs itself", base / "Velmora" / "logs"},
        {"the data folder, before logs is made", base / "Velmora"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(base);
        fs::remove_all(away);
        fs::create_directories(base);
        const auto elsewhere = base / "Velmora" / "logs";
        const EntryReader leading_away = [&](void* handle, const fs::path& path) {
            if (path == c.held_at) {
                EXPECT_TRUE(MoveFileExW(base.c_str(), away.c_str(), 0)) << GetLastError();
                fs::create_directories(elsewhere);
                std::ofstream(elsewhere / "planted", std::ios::binary) << "planted\n";
            }
            return entry_facts_of(handle, path);
        };
        const auto held = hold_folder_with(base / "Velmora" / "logs", 2, leading_away);
        const auto kept = away / "Velmora" / "logs";
        ASSERT_TRUE(fs::is_directory(kept)) << "the folder is made in the held data folder";
        held->append("updater.log")->write("one\n");
        EXPECT_EQ(read_all(kept / "updater.log"), "one\n");
        EXPECT_TRUE(held->holds("updater.log"));
        EXPECT_FALSE(held->holds("planted")) << "only where the path leads now";
        EXPECT_FALSE(fs::exists(elsewhere / "updater.log"));
    }
}

} // namespace win32_held_folder_test
} // namespace velmora::platform::win32
