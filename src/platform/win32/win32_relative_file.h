#pragma once

// An entry opened by its name in a folder already open, and a file renamed into such a folder, on Windows:
// NtCreateFile and NtSetInformationFile with the folder's handle as the name's root, so that the name is looked up
// in that folder itself, wherever its path leads by now (a mount point made in place on an empty folder, a folder
// above renamed), and a link or a mount point at the name is opened itself, never followed
// (FILE_OPEN_REPARSE_POINT). What the held folder (win32_held_folder.cpp), the replacing write's steps
// (win32_write_steps.cpp) and the append (win32_append_write.cpp) open, make and rename in a held folder goes
// through here, never through a path.

#include <memory>
#include <string>

#include <windows.h>
#include <winternl.h>

namespace velmora::platform::win32 {

struct HandleClose {
    void operator()(HANDLE handle) const
    {
        if (handle != INVALID_HANDLE_VALUE && handle != nullptr) {
            CloseHandle(handle);
        }
    }
};
using OwnedHandle = std::unique_ptr<void, HandleClose>;

// How a name is opened: NtCreateFile's access, sharing, disposition (FILE_OPEN, FILE_CREATE, FILE_OPEN_IF) and
// options (FILE_DIRECTORY_FILE, FILE_NON_DIRECTORY_FILE...), and the security descriptor a new entry is made with
// (none: the folder's inherited list).
struct Opening {
    ACCESS_MASK access;
    ULONG share;
    ULONG disposition;
    ULONG options;
    void* security = nullptr;
};

// What an opening gave: the handle, or the status saying why it failed.
struct Relative {
    OwnedHandle handle;
    NTSTATUS status = 0;
    // The status as a Windows error code (ERROR_ALREADY_EXISTS, ERROR_SHARING_VIOLATION...).
    DWORD error() const { return RtlNtStatusToDosError(status); }
};

// The system's statuses for a name already taken, and for a folder where a file was asked for.
constexpr NTSTATUS WIN_STATUS_OBJECT_NAME_COLLISION = static_cast<NTSTATUS>(0xC0000035UL);
constexpr NTSTATUS WIN_STATUS_FILE_IS_A_DIRECTORY = static_cast<NTSTATUS>(0xC00000BAUL);

constexpr ULONG SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// `name` (one name, no folder) opened in the open `folder`; an empty name opens `folder` itself anew. The handle
// is synchronous (FILE_SYNCHRONOUS_IO_NONALERT), so ReadFile and WriteFile use it as a CreateFileW handle.
Relative open_in(HANDLE folder, const std::wstring& name, const Opening& opening);

// Renames the open entry `entry` (opened with DELETE access) to `name` in the open `folder`, replacing what stands
// there when `replace` (the entry itself, never what a link there leads to). The status.
NTSTATUS rename_into(HANDLE entry, HANDLE folder, const std::wstring& name, bool replace);

} // namespace velmora::platform::win32
