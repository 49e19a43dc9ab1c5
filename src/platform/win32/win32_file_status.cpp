// A file's status on Windows, read through a handle that asks for no access to the data and shares everything
// (its writer is never disturbed): GetFileInformationByHandle for the volume's file index, the size and the last
// write time, GetFileInformationByHandleEx(FileBasicInfo) for the change time, which every write, rename and
// change of attributes or rights sets and SetFileTime cannot set back.

#include "platform/file_signature.h"

#include <memory>

#include <windows.h>

namespace velmora::platform {
namespace {

struct StatusHandleClose {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using StatusHandle = std::unique_ptr<void, StatusHandleClose>;

// 100-nanosecond intervals from 1601-01-01 to 1970-01-01.
constexpr std::int64_t FILETIME_UNIX_EPOCH = 116'444'736'000'000'000;

std::int64_t unix_nanoseconds(std::int64_t filetime)
{
    return (filetime - FILETIME_UNIX_EPOCH) * 100;
}

std::int64_t filetime_value(const FILETIME& time)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(time.dwHighDateTime) << 32U | time.dwLowDateTime);
}

} // namespace

std::optional<FileStatus> file_status(const std::filesystem::path& file)
{
    // FILE_FLAG_BACKUP_SEMANTICS: a folder opens too, as stat reads one; a link is followed.
    const StatusHandle handle(CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION information {};
    FILE_BASIC_INFO basic {};
    if (!GetFileInformationByHandle(handle.get(), &information)
        || !GetFileInformationByHandleEx(handle.get(), FileBasicInfo, &basic, sizeof basic)) {
        return std::nullopt;
    }
    return FileStatus {
        .signature
        = {.modified_ns = unix_nanoseconds(filetime_value(information.ftLastWriteTime)),
           .size = static_cast<std::uint64_t>(information.nFileSizeHigh) << 32U | information.nFileSizeLow,
           .file_id = static_cast<std::uint64_t>(information.nFileIndexHigh) << 32U | information.nFileIndexLow},
        .changed_ns = unix_nanoseconds(basic.ChangeTime.QuadPart)};
}

} // namespace velmora::platform
