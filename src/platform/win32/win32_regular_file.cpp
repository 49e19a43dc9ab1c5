// The reading of a regular file on Windows: CreateFileW sharing reading, writing and deleting (a writer may go on
// appending, or rename over the file, while it is read), GetFileType on what was opened (a pipe or a device such as
// NUL or CON is refused: only a disk file reads), then ReadFile at an offset a piece at a time. Built into the
// Windows build of core.

#include "core/regular_file.h"

#include <algorithm>
#include <utility>

#include <windows.h>

namespace velmora::core {

namespace {

// The most bytes asked of the system at a time.
constexpr std::size_t REGULAR_READ_PIECE_BYTES = std::size_t {64} << 10U;
constexpr std::intptr_t NO_HANDLE = -1;

HANDLE handle_of(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

void close_handle(std::intptr_t handle)
{
    if (handle != NO_HANDLE) {
        CloseHandle(handle_of(handle));
    }
}

} // namespace

std::optional<RegularFileReader> RegularFileReader::open(const std::filesystem::path& path)
{
    // A pipe whose instances are all taken fails at once (ERROR_PIPE_BUSY): CreateFileW never waits for one.
    const HANDLE opened
        = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    RegularFileReader reader(reinterpret_cast<std::intptr_t>(opened));
    BY_HANDLE_FILE_INFORMATION information {};
    if (GetFileType(opened) != FILE_TYPE_DISK || !GetFileInformationByHandle(opened, &information)
        || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::nullopt;
    }
    return reader;
}

RegularFileReader::RegularFileReader(RegularFileReader&& other) noexcept
    : handle_(std::exchange(other.handle_, NO_HANDLE))
{ }

RegularFileReader& RegularFileReader::operator=(RegularFileReader&& other) noexcept
{
    if (this != &other) {
        close_handle(handle_);
        handle_ = std::exchange(other.handle_, NO_HANDLE);
    }
    return *this;
}

RegularFileReader::~RegularFileReader()
{
    close_handle(handle_);
}

std::optional<std::uint64_t> RegularFileReader::size() const
{
    LARGE_INTEGER size {};
    if (!GetFileSizeEx(handle_of(handle_), &size) || size.QuadPart < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::optional<std::string> RegularFileReader::read(std::uint64_t offset, std::size_t max_bytes) const
{
    std::string bytes;
    while (bytes.size() < max_bytes) {
        const std::size_t had = bytes.size();
        const std::size_t wanted = std::min(REGULAR_READ_PIECE_BYTES, max_bytes - had);
        bytes.resize(had + wanted);
        const std::uint64_t at = offset + had;
        OVERLAPPED position {};
        position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFU);
        position.OffsetHigh = static_cast<DWORD>(at >> 32U);
        DWORD count = 0;
        if (!ReadFile(handle_of(handle_), bytes.data() + had, static_cast<DWORD>(wanted), &count, &position)) {
            if (GetLastError() != ERROR_HANDLE_EOF) {
                return std::nullopt;
            }
            count = 0;
        }
        bytes.resize(had + count);
        if (count == 0) {
            break;
        }
    }
    return bytes;
}

} // namespace velmora::core
