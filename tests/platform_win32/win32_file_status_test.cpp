#include "platform/file_signature.h"
#include "platform/shared_file_read.h"

#include <chrono>
#include <fstream>
#include <stop_token>
#include <string>

#include <gtest/gtest.h>

#include "fixture_process.h"

namespace velmora::platform {
namespace win32_file_status_test {

void write(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Sets the file's last write time, as a program restoring a file's dates or two writes in one tick would leave it.
void set_write_time(const std::filesystem::path& file, std::uint64_t filetime)
{
    const HANDLE handle = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    FILETIME time {static_cast<DWORD>(filetime & 0xFFFF'FFFFU), static_cast<DWORD>(filetime >> 32U)};
    EXPECT_TRUE(SetFileTime(handle, nullptr, nullptr, &time));
    CloseHandle(handle);
}

// 2020-01-01T00:00:00Z as a FILETIME, and in nanoseconds since 1970.
constexpr std::uint64_t NEW_YEAR_2020_FILETIME = 132'223'104'000'000'000;
constexpr std::int64_t NEW_YEAR_2020_NS = 1'577'836'800'000'000'000;

TEST(Win32FileStatus, TellsTheWriteTimeSizeAndIndexOfAFileAndNothingOfAMissingOne)
{
    const auto file = win32_test::test_folder() / L"status.txt";
    write(file, "ordonnance");
    set_write_time(file, NEW_YEAR_2020_FILETIME);
    const auto status = file_status(file);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->signature.modified_ns, NEW_YEAR_2020_NS);
    EXPECT_EQ(status->signature.size, 10U);
    EXPECT_NE(status->signature.file_id, 0U);
    EXPECT_GT(status->changed_ns, NEW_YEAR_2020_NS) << "the change time is the last change's, not the write time set";
    EXPECT_EQ(file_signature(file), status->signature);

    EXPECT_EQ(file_status(win32_test::test_folder() / L"missing.txt"), std::nullopt);
    EXPECT_EQ(file_signature(win32_test::test_folder() / L"missing.txt"), std::nullopt);
}

TEST(Win32FileStatus, AFileRewrittenWithTheSameSizeOrReplacedIsSeenAsChanged)
{
    const auto file = win32_test::test_folder() / L"rewritten.txt";
    write(file, "version 1");
    set_write_time(file, NEW_YEAR_2020_FILETIME);
    const auto read = file_status(file);
    ASSERT_TRUE(read.has_value());
    const double read_wall_s
        = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();

    write(file, "version 2");
    const auto rewritten = file_status(file);
    ASSERT_TRUE(rewritten.has_value());
    EXPECT_EQ(rewritten->signature.size, read->signature.size);
    EXPECT_NE(rewritten->signature, read->signature) << "written now, not in 2020";
    EXPECT_FALSE(unchanged_since_read(*read, read_wall_s, *rewritten));

    // The write time put back as well: the signature is the same, but the change time, which nobody sets back,
    // either moved or was too recent at the read to vouch for anything.
    set_write_time(file, NEW_YEAR_2020_FILETIME);
    const auto put_back = file_status(file);
    ASSERT_TRUE(put_back.has_value());
    EXPECT_EQ(put_back->signature, read->signature);
    EXPECT_FALSE(unchanged_since_read(*read, read_wall_s, *put_back));

    // Another file of the same size and dates moved in its place is another file.
    const auto other = win32_test::test_folder() / L"rewritten.new";
    write(other, "version 3");
    set_write_time(other, NEW_YEAR_2020_FILETIME);
    ASSERT_TRUE(MoveFileExW(other.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING));
    const auto replaced = file_status(file);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_NE(replaced->signature.file_id, read->signature.file_id);
    EXPECT_FALSE(unchanged_since_read(*read, read_wall_s, *replaced));
}

struct Writer {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~Writer()
    {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};

TEST(Win32SharedReadFile, StaysReadableWhileItsWriterAppendsAndDeletesIt)
{
    const auto file = win32_test::test_folder() / L"journal.log";
    std::filesystem::remove(file);
    // Held as a program writing its journal holds it: for writing and deleting, sharing all three.
    Writer writer;
    writer.handle
        = CreateFileW(file.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer.handle, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writer.handle, "ligne 1\r\n", 9, &written, nullptr));

    const SharedReadFile reader(file);
    EXPECT_EQ(reader.size(), 9U);
    EXPECT_EQ(reader.read_at_most(1 << 20), "ligne 1\r\n");

    ASSERT_TRUE(WriteFile(writer.handle, "ligne 2\r\n", 9, &written, nullptr));
    EXPECT_EQ(reader.size(), 18U);
    EXPECT_EQ(reader.read_at_most(1 << 20), "ligne 1\r\nligne 2\r\n");

    // Deleted by its writer (the name goes once the last handle closes): the reader's handle still reads it.
    FILE_DISPOSITION_INFO disposition {TRUE};
    ASSERT_TRUE(SetFileInformationByHandle(writer.handle, FileDispositionInfo, &disposition, sizeof disposition));
    CloseHandle(writer.handle);
    writer.handle = INVALID_HANDLE_VALUE;
    EXPECT_EQ(reader.read_at_most(1 << 20), "ligne 1\r\nligne 2\r\n");
}

TEST(Win32SharedReadFile, StopsAtItsCapOrOnRequestAndFailsOnAMissingFile)
{
    const auto file = win32_test::test_folder() / L"large.bin";
    const std::string bytes(3 * (1 << 20) + 5, 'x');
    write(file, bytes);
    const SharedReadFile reader(file);
    EXPECT_EQ(reader.read_at_most(10), std::string(10, 'x'));
    EXPECT_EQ(reader.read_at_most((1 << 20) + 1).size(), (1U << 20U) + 1U) << "across a piece";
    EXPECT_EQ(reader.read_at_most(bytes.size() + 1), bytes) << "one byte more than the cap tells a file within it";

    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(reader.read_at_most(bytes.size(), stop.get_token()), "");

    try {
        const SharedReadFile missing(win32_test::test_folder() / L"missing.bin");
        ADD_FAILURE() << "a missing file was opened";
    } catch (const FileCallError& error) {
        EXPECT_EQ(error.code(), ERROR_FILE_NOT_FOUND) << error.what();
        EXPECT_EQ(error.call(), "CreateFileW");
    }
}

TEST(Win32SharedReadFile, RefusesAPipeOrADeviceWhereAFileWasExpected)
{
    // A named pipe with no client waiting and the console's null device: neither may be read as a file, and neither
    // may hold the reader waiting.
    Writer pipe;
    pipe.handle = CreateNamedPipeW(L"\\\\.\\pipe\\velmora-shared-read-test", PIPE_ACCESS_OUTBOUND,
                                   PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(pipe.handle, INVALID_HANDLE_VALUE);
    for (const wchar_t* path : {L"\\\\.\\pipe\\velmora-shared-read-test", L"NUL"}) {
        try {
            const SharedReadFile reader(path);
            ADD_FAILURE() << "a pipe or device was opened as a file";
        } catch (const FileCallError& error) {
            EXPECT_EQ(error.call(), "CreateFileW") << error.what();
        }
    }
}

} // namespace win32_file_status_test
} // namespace velmora::platform
