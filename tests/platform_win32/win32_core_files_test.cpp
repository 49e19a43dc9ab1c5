// Core's Windows bodies: the regular file's read, the replacing write's default steps, the calendar time and the
// kind of an entry.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>

#include <gtest/gtest.h>

#include "core/atomic_write.h"
#include "core/calendar_time.h"
#include "core/entry_kind.h"
#include "core/file_under.h"
#include "core/regular_file.h"
#include "fixture_process.h"

namespace velmora::core {
namespace win32_core_files_test {

std::string content_of(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

struct PipeServer {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~PipeServer()
    {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};

TEST(RegularFileReader, RefusesAPipeADeviceAndAFolderAndReadsAFileWhileItsWriterHoldsIt)
{
    // A named pipe with a free instance: the open succeeds at the system, and the reader refuses what it opened.
    PipeServer pipe;
    const std::wstring pipe_name = L"\\\\.\\pipe\\velmora_regular_file_test";
    pipe.handle = CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 2, 4096, 4096, 0,
                                   nullptr);
    ASSERT_NE(pipe.handle, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(RegularFileReader::open(pipe_name).has_value());
    EXPECT_FALSE(RegularFileReader::open(L"NUL").has_value());
    EXPECT_FALSE(RegularFileReader::open(platform::win32_test::test_folder()).has_value());
    EXPECT_FALSE(RegularFileReader::open(platform::win32_test::test_folder() / L"absent.txt").has_value());

    // Held as a writer holds a log: reading, writing and deleting shared.
    const auto file = platform::win32_test::test_folder() / L"regular_held.txt";
    write_file(file, "ligne 1\r\n");
    PipeServer writer;
    writer.handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer.handle, INVALID_HANDLE_VALUE);
    const auto reader = RegularFileReader::open(file);
    ASSERT_TRUE(reader.has_value());
    EXPECT_EQ(reader->read(0, 100), "ligne 1\r\n");
    SetFilePointer(writer.handle, 0, nullptr, FILE_END);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writer.handle, "ligne 2\r\n", 9, &written, nullptr));
    EXPECT_EQ(reader->size(), std::optional<std::uint64_t>(18));
    EXPECT_EQ(reader->read(9, 100), "ligne 2\r\n");
}

TEST(RegularFileReader, AReadStopsAtItsCapAcrossPiecesAndAtTheFileEnd)
{
    const auto file = platform::win32_test::test_folder() / L"regular_large.bin";
    std::string bytes;
    for (int index = 0; index < 300'000; ++index) {
        bytes.push_back(static_cast<char>('a' + index % 26));
    }
    write_file(file, bytes);
    const auto reader = RegularFileReader::open(file);
    ASSERT_TRUE(reader.has_value());
    EXPECT_EQ(reader->size(), std::optional<std::uint64_t>(bytes.size()));
    EXPECT_EQ(reader->read(0, 200'001), bytes.substr(0, 200'001));
    EXPECT_EQ(reader->read(250'000, 1 << 20), bytes.substr(250'000));
    EXPECT_EQ(reader->read(400'000, 10), "");
}

TEST(SystemWriteSteps, TheDefaultReplacerPutsTheNewFileInPlaceWholeAndLeavesNoTemporaryFile)
{
    namespace fs = std::filesystem;
    const fs::path folder = platform::win32_test::test_folder() / L"replaced été";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / L"velmora.ini";
    write_file(file, "[old]\r\n");
    const FileReplacer replacer;
    const AtomicWriteResult result = replacer.write(core::file_below(file, 0), "[new]\r\npharmacie=1\r\n");
    EXPECT_EQ(result.outcome, AtomicWriteOutcome::Replaced);
    EXPECT_EQ(content_of(file), "[new]\r\npharmacie=1\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // The steps themselves: the written file is on the disk whole, then renamed over the target in one step.
    const AtomicWriteSteps steps = system_write_steps();
    const auto held = hold_folder(folder, 0, FolderMaking::existing_only);
    {
        NativeFile written;
        EXPECT_FALSE(steps.write_synced({*held, "next.tmp"}, "[next]\r\n", written));
        // Open until its rename, with delete access: a reader that does not share deletion cannot open it.
        EXPECT_TRUE(fs::exists(folder / L"next.tmp"));
        EXPECT_FALSE(steps.rename_over(written, {*held, "next.tmp"}, {*held, "velmora.ini"}));
    }
    EXPECT_EQ(content_of(file), "[next]\r\n");
    EXPECT_FALSE(fs::exists(folder / L"next.tmp"));

    // The temporary file is made new: one standing at its name is left as it was; the in-place write rewrites
    // the target whole.
    write_file(folder / L"taken.tmp", "someone else's");
    NativeFile refused;
    EXPECT_EQ(steps.write_synced({*held, "taken.tmp"}, "[mine]\r\n", refused), std::errc::file_exists);
    EXPECT_EQ(content_of(folder / L"taken.tmp"), "someone else's");
    EXPECT_FALSE(steps.rewrite_synced({*held, "velmora.ini"}, "[in place]\r\n"));
    EXPECT_EQ(content_of(file), "[in place]\r\n");
}

// The in-place fallback writes into what stands at the target's name: a second name of a file elsewhere is refused
// and that file left as it was.
TEST(SystemWriteSteps, TheInPlaceWriteRefusesASecondNameAtTheTarget)
{
    namespace fs = std::filesystem;
    const fs::path folder = platform::win32_test::test_folder() / L"réécriture second nom";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path victim = folder / L"victime é.txt";
    write_file(victim, "another account's file");
    const fs::path second = folder / L"velmora.ini";
    ASSERT_TRUE(CreateHardLinkW(second.c_str(), victim.c_str(), nullptr)) << GetLastError();

    const auto held = hold_folder(folder, 0, FolderMaking::existing_only);
    EXPECT_EQ(system_write_steps().rewrite_synced({*held, "velmora.ini"}, "[in place]\r\n"), std::errc::too_many_links);
    EXPECT_EQ(content_of(victim), "another account's file");
}

TEST(EntryKind, TellsFoldersFilesDevicesAndMissingEntriesWithAccents)
{
    namespace fs = std::filesystem;
    const fs::path folder = platform::win32_test::test_folder() / L"entrées été";
    fs::remove_all(folder);
    fs::create_directories(folder / L"dossier €");
    write_file(folder / L"fichier é.txt", "x");
    PipeServer pipe;
    pipe.handle
        = CreateNamedPipeW(L"\\\\.\\pipe\\velmora_entry_kind", PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    ASSERT_NE(pipe.handle, INVALID_HANDLE_VALUE);

    const std::pair<fs::path, EntryKind> cases[] = {
        {folder / L"dossier €", EntryKind::folder},
        {folder / L"fichier é.txt", EntryKind::regular},
        {folder / L"absent", EntryKind::missing},
        {folder / L"absent" / L"dessous", EntryKind::missing},
        {fs::path(L"\\\\.\\pipe\\velmora_entry_kind"), EntryKind::other},
        {fs::path(L"NUL"), EntryKind::other},
    };
    for (const auto& [path, kind] : cases) {
        EXPECT_EQ(entry_kind(path), kind) << path.string();
    }
}

TEST(EntryKind, ALinkIsTold)
{
    namespace fs = std::filesystem;
    const fs::path folder = platform::win32_test::test_folder() / L"lien été";
    fs::remove_all(folder);
    fs::create_directories(folder / L"cible");
    const fs::path link = folder / L"lien";
    const bool made = CreateSymbolicLinkW(link.c_str(), (folder / L"cible").c_str(),
                                          SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)
        != 0;
    const DWORD attributes = GetFileAttributesW(link.c_str());
    if (!made || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        GTEST_SKIP() << "this system makes no symbolic link (Wine 8's CreateSymbolicLinkW makes nothing)";
    }
    EXPECT_EQ(entry_kind(link), EntryKind::link);
    EXPECT_EQ(entry_kind(folder / L"cible"), EntryKind::folder);
}

TEST(CalendarTime, UtcAndLocalTimesOfAMomentAndNothingBefore1970)
{
    const auto utc = utc_calendar_time(1'700'000'000);
    ASSERT_TRUE(utc.has_value());
    EXPECT_EQ(utc->tm_year + 1900, 2023);
    EXPECT_EQ(utc->tm_mon + 1, 11);
    EXPECT_EQ(utc->tm_mday, 14);
    EXPECT_EQ(utc->tm_hour, 22);
    EXPECT_EQ(utc->tm_min, 13);
    EXPECT_EQ(utc->tm_sec, 20);

    // The local time is the same moment in some zone: at most 14 hours away, minutes and seconds alike here.
    const auto local = local_calendar_time(1'700'000'000);
    ASSERT_TRUE(local.has_value());
    const int day_shift = local->tm_mday - utc->tm_mday;
    const int hours_apart = day_shift * 24 + local->tm_hour - utc->tm_hour;
    EXPECT_LE(std::abs(hours_apart), 14);
    EXPECT_EQ(local->tm_sec, 20);

    EXPECT_FALSE(utc_calendar_time(-86'400).has_value());
    EXPECT_FALSE(local_calendar_time(-86'400).has_value());
}

// Every writer reaches its file through its folder held from its root: a file at the name of a folder below the
// root is replaced by a folder, the write landing there; a symbolic link there is replaced too, where the system
// makes one.
TEST(Win32FileUnder, AFileOrALinkAtAFolderNameIsReplacedByAFolderAndTheWriteLandsThere)
{
    namespace fs = std::filesystem;
    const fs::path root = platform::win32_test::test_folder() / L"file_under";
    fs::remove_all(root);
    fs::create_directories(root);
    std::ofstream(root / L"config", std::ios::binary) << "not a folder";
    const FileUnder token {.root = root, .file = root / L"config" / L"device_api_token.json"};
    EXPECT_TRUE(replace_file(token, "{}", system_write_steps(), InPlaceFallback::No).saved());
    EXPECT_EQ(entry_kind(root / L"config"), EntryKind::folder);
    {
        std::ifstream in(token.file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{}");
    }

    const fs::path outside = root / L"outside";
    fs::create_directories(outside);
    fs::remove_all(root / L"config");
    const bool made = CreateSymbolicLinkW((root / L"config").c_str(), outside.c_str(),
                                          SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)
        != 0;
    if (!made || entry_kind(root / L"config") != EntryKind::link) {
        GTEST_SKIP() << "this system makes no symbolic link (Wine 8's CreateSymbolicLinkW makes nothing): the file "
                        "at the folder's name was checked";
    }
    EXPECT_TRUE(replace_file(token, "{}", system_write_steps(), InPlaceFallback::No).saved());
    EXPECT_EQ(entry_kind(root / L"config"), EntryKind::folder);
    EXPECT_TRUE(fs::is_empty(outside));
}

// The names the file `file` bears, as the system counts them (the C runtime's count, which fs::hard_link_count
// reads here, is always 1); 0 when it cannot be opened.
DWORD names_of(const std::filesystem::path& file)
{
    const HANDLE opened
        = CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION information {};
    const DWORD names = GetFileInformationByHandle(opened, &information) ? information.nNumberOfLinks : 0;
    CloseHandle(opened);
    return names;
}

// A file bearing two names (a second name made by CreateHardLinkW), in one folder or in two: renamed or moved onto
// its other name, it is left at that name alone, as any rename leaves it; renamed onto its own name, or onto that
// name in other letter cases while its second name is elsewhere, it stays.
TEST(Win32FileUnder, ARenameOrAMoveOntoTheFilesOtherNameLeavesNothingAtTheOldName)
{
    namespace fs = std::filesystem;
    const fs::path root = platform::win32_test::test_folder() / L"second name é";
    const fs::path kept = root / L"spool";
    const fs::path other = root / L"rejected";
    const FileUnder scan {.root = root, .file = kept / L"Scan é.pdf"};
    const struct {
        const char* what;
        fs::path second_name;
        std::function<bool()> act;
        fs::path left_at;
    } cases[] = {
        {"renamed onto its other name", kept / L"other é.pdf", [&] { return rename_file(scan, "other é.pdf"); },
         kept / L"other é.pdf"},
        {"moved onto its other name in the same folder", kept / L"other é.pdf",
         [&] { return move_file(scan, scan.sibling("other é.pdf")); }, kept / L"other é.pdf"},
        {"moved onto its other name in another folder", other / L"other é.pdf",
         [&] { return move_file(scan, {.root = root, .file = other / L"other é.pdf"}); }, other / L"other é.pdf"},
        {"renamed onto its own name", other / L"other é.pdf", [&] { return rename_file(scan, "Scan é.pdf"); },
         kept / L"Scan é.pdf"},
        {"renamed onto its own name in other letter cases", other / L"other é.pdf",
         [&] { return rename_file(scan, "SCAN é.pdf"); }, kept / L"SCAN é.pdf"},
        {"moved onto its own name", other / L"other é.pdf", [&] { return move_file(scan, scan); },
         kept / L"Scan é.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root);
        fs::create_directories(kept);
        fs::create_directories(other);
        write_file(scan.file, "one file");
        ASSERT_TRUE(CreateHardLinkW(c.second_name.c_str(), scan.file.c_str(), nullptr)) << GetLastError();
        ASSERT_EQ(names_of(scan.file), 2U);

        EXPECT_TRUE(c.act());

        EXPECT_EQ(content_of(c.left_at), "one file");
        const bool onto_other_name = c.left_at == c.second_name;
        EXPECT_EQ(entry_kind(scan.file) == EntryKind::missing, onto_other_name);
        EXPECT_EQ(names_of(c.left_at), onto_other_name ? 1U : 2U);
    }
}

} // namespace win32_core_files_test
} // namespace velmora::core
