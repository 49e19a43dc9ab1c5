#include "platform/win32/win32_held_folder.h"

#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <windows.h>

#include "core/atomic_write.h"
#include "core/utf8_path.h"
#include "fixture_process.h"
#include "platform/exclusive_file.h"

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
// A hold that replaces strays (every writer's, core/file_under.h) removes what stands at a folder's name and is no
// real folder, by its handle, and makes a folder there: a file (real here), a junction (played by the reader on an
// empty folder: Wine makes none; a junction has no entries of its own either). What the junction led to is never
// reached: the entry alone is deleted.
TEST(Win32HeldFolder, ReplacesAJunctionOrAFileAtAFolderNameByAFolderOfItsOwn)
{
    struct Case {
        const char* name;
        bool file; // else a junction played on an empty folder
    };
    for (const Case& c : {Case {"a file at logs", true}, Case {"a junction at logs", false}}) {
        SCOPED_TRACE(c.name);
        const auto base = fresh(L"held_replaced");
        const auto folder = base / "Velmora" / "logs";
        fs::create_directories(folder.parent_path());
        if (c.file) {
            std::ofstream(folder, std::ios::binary) << "not a folder\n";
        } else {
            fs::create_directories(folder);
        }
        int junction_reads = c.file ? 0 : 1;
        const EntryReader played = [&](void* handle, const fs::path& path) {
            if (path == folder && junction_reads > 0) {
                --junction_reads;
                return EntryFacts {.attributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, .links = 1};
            }
            return entry_facts_of(handle, path);
        };
        const auto held = hold_folder_with(folder, 2, played, FolderMaking::replace_strays);
        EXPECT_EQ(held->replaced_strays(), std::vector<fs::path> {folder});
        EXPECT_TRUE(fs::is_directory(folder));
        held->append("updater.log")->write("one\n");
        EXPECT_EQ(read_all(folder / "updater.log"), "one\n");
    }
}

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

namespace velmora::platform::win32 {
namespace win32_held_folder_listing_test {

namespace fs = std::filesystem;
using win32_held_folder_test::fresh;
using win32_held_folder_test::read_all;

std::map<std::string, core::EntryKind> kinds_of(const HeldFolder& held)
{
    std::map<std::string, core::EntryKind> kinds;
    for (const FolderEntry& entry : held.list()) {
        kinds[entry.name] = entry.kind;
    }
    return kinds;
}

TEST(Win32HeldFolderListing, ListsFromTheHandleAndRemovesOnlyWhatNobodyHolds)
{
    const auto base = fresh(L"held_listing");
    const auto folder = base / L"OVELA" / L"Entretiens été";
    fs::create_directories(folder / L"sous-dossier");
    std::ofstream(folder / L"Fiche_Hélène.pdf.tmp", std::ios::binary) << "%PDF-1.7 cut";
    const auto held = hold_folder(folder, 2, FolderMaking::existing_only);
    // A replacing write in flight, and a package a run holds once written.
    const auto in_flight_path = folder / L"config.0123456789abcdef.json.tmp";
    core::NativeFile in_flight;
    ASSERT_FALSE(core::system_write_steps().write_synced({*held, "config.0123456789abcdef.json.tmp"}, "{}", in_flight));
    ExclusiveFile package = ExclusiveFile::create(folder / L"Velmora_wp_2.4.1.msi");
    package.write("MSI");
    const FileHold package_hold = package.close_holding();

    EXPECT_EQ(kinds_of(*held),
              (std::map<std::string, core::EntryKind> {{"Fiche_Hélène.pdf.tmp", core::EntryKind::regular},
                                                       {"Velmora_wp_2.4.1.msi", core::EntryKind::regular},
                                                       {"config.0123456789abcdef.json.tmp", core::EntryKind::regular},
                                                       {"sous-dossier", core::EntryKind::folder}}));
    EXPECT_EQ(held->read_start("Fiche_Hélène.pdf.tmp", 5), "%PDF-");
    // The installer reads the held package.
    EXPECT_EQ(read_all(folder / L"Velmora_wp_2.4.1.msi"), "MSI");

    EXPECT_EQ(held->remove_unheld_file("config.0123456789abcdef.json.tmp"), Removal::held);
    EXPECT_EQ(held->remove_unheld_file("Velmora_wp_2.4.1.msi"), Removal::held);
    EXPECT_THROW(recreate_exclusive_file(folder / L"Velmora_wp_2.4.1.msi"), std::system_error);
    EXPECT_EQ(held->remove_unheld_file("sous-dossier"), Removal::left);
    EXPECT_EQ(held->remove_unheld_file("Fiche_Hélène.pdf.tmp"), Removal::removed);
    EXPECT_EQ(read_all(folder / L"Velmora_wp_2.4.1.msi"), "MSI");

    // While held, the folder is not moved, so no link takes its place; a folder below is held from it.
    EXPECT_FALSE(MoveFileExW(folder.c_str(), (base / L"moved").c_str(), 0));
    EXPECT_TRUE(held->hold_subfolder("sous-dossier")->list().empty());
    EXPECT_THROW(held->hold_subfolder("absent"), std::system_error);
    EXPECT_THROW(held->hold_subfolder("Velmora_wp_2.4.1.msi"), RefusedEntry);
    EXPECT_THROW(hold_folder(base / L"none" / L"below", 1, FolderMaking::existing_only), std::system_error);
    EXPECT_FALSE(fs::exists(base / L"none"));
}

// A name with a UTF-16 unit that is no text (a lone surrogate, legal on NTFS): listed as U+FFFD and marked as not
// naming the entry, never thrown. Wine may refuse such a name; the conversion of the listed name is then what is
// checked.
TEST(Win32HeldFolderListing, ANameWithALoneSurrogateIsListedWithoutThrowing)
{
    const auto folder = fresh(L"held_odd_names");
    fs::create_directories(folder);
    const std::wstring odd = std::wstring(L"wph") + static_cast<wchar_t>(0xD800) + L".pdf.tmp";
    const HANDLE made = CreateFileW((folder.wstring() + L"\\" + odd).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    const std::u16string units(odd.begin(), odd.end());
    const std::string text = core::utf8_from_utf16(units);
    EXPECT_EQ(text, "wph\xEF\xBF\xBD.pdf.tmp");
    EXPECT_NE(core::utf16_from_utf8(text), units) << "the text does not name the entry";
    if (made == INVALID_HANDLE_VALUE) {
        std::cout << "[ NOTE     ] the file system refused the lone surrogate (" << GetLastError()
                  << "): only the conversion was checked\n";
        return;
    }
    CloseHandle(made);
    const auto held = hold_folder(folder, 0, FolderMaking::existing_only);
    std::vector<FolderEntry> entries;
    EXPECT_NO_THROW(entries = held->list());
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].name, text);
    EXPECT_FALSE(entries[0].faithful);
    EXPECT_EQ(remove_leftover_files(*held, [](const FolderEntry&) { return true; }), 0U);
}

} // namespace win32_held_folder_listing_test
} // namespace velmora::platform::win32
