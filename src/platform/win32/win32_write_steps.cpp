// The steps of a replacing write on Windows, each in the held folder's handle, never by a path
// (win32_relative_file.h): NtCreateFile (the temporary file made new, FILE_CREATE with FILE_OPEN_REPARSE_POINT: a
// link or a junction at its name fails it, never followed; opened with delete access and without delete sharing,
// so no other program removes or renames it while it is open), WriteFile and FlushFileBuffers, then the rename by
// that handle (NtSetInformationFile, FileRenameInformation with ReplaceIfExists, the new name rooted at the held
// folder's handle): the file renamed is the one written, whatever its name holds by now, with no second look-up of
// it; FlushFileBuffers again once renamed. The in-place rewrite opens the target in the held folder too
// (core::open_own_file). Core's own steps (core::system_write_steps, which platform::file_write_steps hands on):
// built into the Windows build of core.

#include "core/atomic_write.h"

#include "core/append_write.h"
#include "core/utf8_path.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/win32/win32_relative_file.h"
#include "platform/win32/win32_security.h"
#include "platform/win_error.h"

#include <windows.h>
#include <winternl.h>

namespace velmora::core {
namespace {

using platform::win32::open_in;
using platform::win32::OwnedHandle;
using platform::win32::Relative;

// A refusal because another process holds the file reads as permission_denied (core::is_refused_rename); any
// other error keeps its Windows code.
std::error_code error_of(DWORD code)
{
    switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return std::make_error_code(std::errc::permission_denied);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return std::make_error_code(std::errc::file_exists);
    default:
        return {static_cast<int>(code), std::system_category()};
    }
}

std::error_code last_error()
{
    return error_of(GetLastError());
}

std::error_code write_all_flushed(HANDLE handle, std::string_view bytes)
{
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) {
            return last_error();
        }
        bytes.remove_prefix(written);
    }
    if (!FlushFileBuffers(handle)) {
        return last_error();
    }
    return {};
}

HANDLE folder_handle(const FileInFolder& file)
{
    return reinterpret_cast<HANDLE>(file.folder.native());
}

std::error_code write_new_file_synced(const FileInFolder& file, std::string_view bytes, NativeFile& written,
                                      NewFileAccess access, const WriteStepHooks& hooks)
{
    // Owner-only: a protected access list granting the current account alone, as platform::ExclusiveFile makes.
    std::optional<platform::win32::SecurityDescriptor> owner_only;
    if (access == NewFileAccess::owner_only) {
        try {
            owner_only.emplace(platform::win32::protected_dacl_sddl({platform::win32::current_account_sid()}, false));
        } catch (const platform::WinError& error) {
            return {static_cast<int>(error.code()), std::system_category()};
        }
    }
    Relative made = open_in(folder_handle(file), path_from_utf8(file.name).wstring(),
                            {.access = GENERIC_WRITE | DELETE,
                             .share = FILE_SHARE_READ,
                             .disposition = FILE_CREATE,
                             .options = FILE_NON_DIRECTORY_FILE,
                             .security = owner_only ? owner_only->get() : nullptr});
    if (!made.handle) {
        return error_of(made.error());
    }
    if (hooks.temporary_named) {
        hooks.temporary_named(file.path);
    }
    if (const std::error_code error = write_all_flushed(made.handle.get(), bytes)) {
        return error;
    }
    written = NativeFile(reinterpret_cast<std::intptr_t>(made.handle.release()));
    return {};
}

std::error_code rewrite_file_synced(const FileInFolder& file, std::string_view bytes)
{
    // Readers of the target that share writing keep reading while it is rewritten in place; a link, a junction or
    // a second name at the target's name is not the target: it is never written through.
    OwnFileOpening target = open_own_file(file.folder, file.name, OwnFileUse::read_write);
    if (target.error) {
        return target.error;
    }
    OwnedHandle handle(reinterpret_cast<HANDLE>(target.file.release()));
    if (!SetEndOfFile(handle.get())) {
        return last_error();
    }
    if (const std::error_code error = write_all_flushed(handle.get(), bytes)) {
        return error;
    }
    if (!CloseHandle(handle.release())) {
        return last_error();
    }
    return {};
}

// The written file renamed by its handle over `to`, the new name rooted at the held folder's handle.
std::error_code rename_over(const NativeFile& written, const FileInFolder& /*from*/, const FileInFolder& to)
{
    const auto handle = reinterpret_cast<HANDLE>(written.native());
    const NTSTATUS status
        = platform::win32::rename_into(handle, folder_handle(to), path_from_utf8(to.name).wstring(), true);
    if (!NT_SUCCESS(status)) {
        return error_of(RtlNtStatusToDosError(status));
    }
    // The rename on the disk before the answer, as far as the file's own handle can ask.
    static_cast<void>(FlushFileBuffers(handle));
    return {};
}

} // namespace

NativeFile::~NativeFile()
{
    if (native_ != NONE) {
        CloseHandle(reinterpret_cast<HANDLE>(native_));
    }
}

AtomicWriteSteps system_write_steps(NewFileAccess access, WriteStepHooks hooks)
{
    return {.write_synced
            = [access, hooks = std::move(hooks)](
                  const FileInFolder& file, std::string_view bytes,
                  NativeFile& written) { return write_new_file_synced(file, bytes, written, access, hooks); },
            .rename_over = &rename_over,
            .rewrite_synced = &rewrite_file_synced};
}

} // namespace velmora::core
