// The shared read on Windows: CreateFileW with FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, so that the
// writer goes on writing, renaming and deleting the file while it is read; GetFileSizeEx; ReadFile at an offset
// (an OVERLAPPED offset on a handle opened for synchronous reads), each piece at most 1 MiB. A deleted file stays
// readable through the handle until it is closed.

#include "platform/shared_file_read.h"

#include <algorithm>

#include "platform/win32/last_error.h"

#include <windows.h>

namespace velmora::platform {
namespace {

constexpr std::size_t SHARED_READ_PIECE = std::size_t {1} << 20U;

HANDLE handle_of(std::intptr_t handle)
{
    // The HANDLE kept as an integer by the interface, which both systems share.
    return reinterpret_cast<HANDLE>(handle);
}

FileCallError last_file_error(std::string call)
{
    const DWORD code = GetLastError();
    return FileCallError(static_cast<int>(code), std::move(call), win32::system_message(code));
}

} // namespace

SharedReadFile::SharedReadFile(const std::filesystem::path& path)
    : handle_(reinterpret_cast<std::intptr_t>(CreateFileW(path.c_str(), GENERIC_READ,
                                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)))
{
    if (handle_of(handle_) == INVALID_HANDLE_VALUE) {
        throw last_file_error("CreateFileW");
    }
    // A pipe or a device put where a file was expected is refused at once, as on the other side: only a file on a
    // disk is read.
    if (GetFileType(handle_of(handle_)) != FILE_TYPE_DISK) {
        CloseHandle(handle_of(handle_));
        handle_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
        throw FileCallError(ERROR_INVALID_FUNCTION, "CreateFileW", "not a regular file");
    }
}

SharedReadFile::~SharedReadFile()
{
    if (handle_of(handle_) != INVALID_HANDLE_VALUE) {
        CloseHandle(handle_of(handle_));
    }
}

std::uint64_t SharedReadFile::size() const
{
    LARGE_INTEGER size {};
    if (!GetFileSizeEx(handle_of(handle_), &size)) {
        throw last_file_error("GetFileSize");
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::string SharedReadFile::read_at_most(std::uint64_t max_bytes, const std::stop_token& stop) const
{
    const auto total = static_cast<std::size_t>(std::min(size(), max_bytes));
    std::string data(total, '\0');
    std::size_t filled = 0;
    while (filled < total && !stop.stop_requested()) {
        const auto wanted = static_cast<DWORD>(std::min(total - filled, SHARED_READ_PIECE));
        OVERLAPPED at {};
        at.Offset = static_cast<DWORD>(filled & 0xFFFF'FFFFU);
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(filled) >> 32U);
        DWORD read = 0;
        if (!ReadFile(handle_of(handle_), data.data() + filled, wanted, &read, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF) {
                break;
            }
            throw last_file_error("ReadFile");
        }
        if (read == 0) {
            break;
        }
        filled += read;
    }
    data.resize(filled);
    return data;
}

} // namespace velmora::platform
