// core's entry_kind on Windows: the entry itself opened for its attributes with FILE_FLAG_OPEN_REPARSE_POINT (a
// symbolic link, a junction or another reparse point is opened, never followed) and FILE_FLAG_BACKUP_SEMANTICS (a
// folder opens too), every sharing allowed; what was opened is told by FILE_ATTRIBUTE_REPARSE_POINT, then
// FILE_ATTRIBUTE_DIRECTORY, then GetFileType. An entry that refuses even that opening (a file held without any
// sharing) is told by GetFileAttributesW, which reads the entry's own attributes too. Built into the Windows build
// of core.

#include "core/entry_kind.h"

#include <windows.h>

namespace velmora::core {

namespace {

bool is_missing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME
        || error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME;
}

EntryKind kind_of_attributes(DWORD attributes)
{
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return EntryKind::link;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::folder : EntryKind::regular;
}

// The entry's kind from its attributes alone, when it cannot be opened even for them.
EntryKind kind_without_opening(const std::filesystem::path& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return is_missing(GetLastError()) ? EntryKind::missing : EntryKind::unreadable;
    }
    return kind_of_attributes(attributes);
}

} // namespace

EntryKind entry_kind(const std::filesystem::path& path)
{
    const HANDLE opened
        = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return is_missing(error) ? EntryKind::missing : kind_without_opening(path);
    }
    BY_HANDLE_FILE_INFORMATION information {};
    const bool read = GetFileInformationByHandle(opened, &information) != 0;
    const DWORD type = GetFileType(opened);
    CloseHandle(opened);
    if (!read) {
        // A device or a pipe has no file information.
        return type == FILE_TYPE_DISK ? EntryKind::unreadable : EntryKind::other;
    }
    const EntryKind kind = kind_of_attributes(information.dwFileAttributes);
    return kind == EntryKind::regular && type != FILE_TYPE_DISK ? EntryKind::other : kind;
}

} // namespace velmora::core
