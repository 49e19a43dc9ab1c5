#include "platform/shared_file.h"

#include <fstream>

#include <gtest/gtest.h>

#include "fixture_process.h"

namespace velmora::platform {
namespace win32_shared_file_test {

struct HeldFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~HeldFile()
    {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};

TEST(ReadSharedFile, ReadsAFileHeldOpenForWritingAndDeletingWhereAReaderSharingLessIsRefused)
{
    const auto file = win32_test::test_folder() / L"held_scan.txt";
    {
        std::ofstream out(file, std::ios::binary);
        out << "ordonnance 1\r\nordonnance 2\r\n";
    }
    // Held as the scanning program holds its files: for writing and deleting, sharing all three.
    HeldFile held;
    held.handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held.handle, INVALID_HANDLE_VALUE);

    for (const DWORD fewer : {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
        const HANDLE refused =
            CreateFileW(file.c_str(), GENERIC_READ, fewer, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(refused, INVALID_HANDLE_VALUE) << "the holder's rights exclude a reader sharing " << fewer;
        if (refused != INVALID_HANDLE_VALUE) {
            CloseHandle(refused);
        }
    }
    EXPECT_EQ(read_shared_file(file, 1 << 20), "ordonnance 1\r\nordonnance 2\r\n");
    EXPECT_EQ(read_shared_file(file, 10), "ordonnance");

    // The holder's own open goes on undisturbed.
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(held.handle, "X", 1, &written, nullptr));
    EXPECT_EQ(read_shared_file(file, 3), "Xrd");

    EXPECT_EQ(read_shared_file(win32_test::test_folder(), 10), std::nullopt);
    EXPECT_EQ(read_shared_file(win32_test::test_folder() / L"missing.txt", 10), std::nullopt);
}

} // namespace win32_shared_file_test
} // namespace velmora::platform
