// The steps of a replacing write on Windows: CreateFileW (the temporary file made new, CREATE_NEW with
// FILE_FLAG_OPEN_REPARSE_POINT: a link or a junction at its name fails it, never followed; opened with delete
// access and without delete sharing, so no other program removes or renames it while it is open), WriteFile and
// FlushFileBuffers, then the rename by that handle (NtSetInformationFile, FileRenameInformation with
// ReplaceIfExists, the new name taken in the target's folder): the file renamed is the one written, whatever its
// name holds by now, with no second look-up of it; FlushFileBuffers again once renamed. Core's own steps
// (core::system_write_steps, which platform::file_write_steps hands on): built into the Windows build of core.

#include "core/atomic_write.h"

#include "core/append_write.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/win32_security.h"
#include "platform/win_error.h"

#include <windows.h>
#include <winternl.h>

namespace velmora::core {
namespace {

struct HandleClose {
    void operator()(HANDLE handle) const
    {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};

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

std::error_code write_new_file_synced(const std::filesystem::path& file, std::string_view bytes, NativeFile& written,
                                      NewFileAccess access, const WriteStepHooks& hooks)
{
    // Owner-only: a protected access list granting the current account alone, as platform::ExclusiveFile makes.
    std::optional<platform::win32::SecurityDescriptor> owner_only;
    SECURITY_ATTRIBUTES attributes {};
    if (access == NewFileAccess::owner_only) {
        try {
            owner_only.emplace(platform::win32::protected_dacl_sddl({platform::win32::current_account_sid()}, false));
        } catch (const platform::WinError& error) {
            return {static_cast<int>(error.code()), std::system_category()};
        }
        attributes.nLength = sizeof attributes;
        attributes.lpSecurityDescriptor = owner_only->get();
        attributes.bInheritHandle = FALSE;
    }
    const HANDLE opened = CreateFileW(file.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                      owner_only ? &attributes : nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    std::unique_ptr<void, HandleClose> handle(opened);
    if (hooks.temporary_named) {
        hooks.temporary_named(file);
    }
    if (const std::error_code error = write_all_flushed(handle.get(), bytes)) {
        return error;
    }
    written = NativeFile(reinterpret_cast<std::intptr_t>(handle.release()));
    return {};
}

std::error_code rewrite_file_synced(const std::filesystem::path& file, std::string_view bytes)
{
    // Readers of the target that share writing keep reading while it is rewritten in place; a link, a junction or
    // a second name at the target's name is not the target: it is never written through.
    OwnFileOpening target = unheld::open_own_file(file, OwnFileUse::read_write);
    if (target.error) {
        return target.error;
    }
    std::unique_ptr<void, HandleClose> handle(reinterpret_cast<HANDLE>(target.file.release()));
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

// The written file renamed by its handle over `to`. The new name is taken in `to`'s folder, held for the call:
// Wine's SetFileInformationByHandle makes a bare name a path of the current folder, so the system is asked
// directly, with the folder as the name's root.
std::error_code rename_over(const NativeFile& written, const std::filesystem::path& /*from*/,
                            const std::filesystem::path& to)
{
    const std::filesystem::path folder = to.has_parent_path() ? to.parent_path() : std::filesystem::path(L".");
    const HANDLE opened_folder = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_TRAVERSE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened_folder == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    const std::unique_ptr<void, HandleClose> root(opened_folder);
    const std::wstring name = to.filename().wstring();
    const std::size_t name_bytes = name.size() * sizeof(wchar_t);
    std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFORMATION) + name_bytes);
    auto* const information = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    information->ReplaceIfExists = TRUE;
    information->RootDirectory = root.get();
    information->FileNameLength = static_cast<ULONG>(name_bytes);
    std::copy(name.begin(), name.end(), information->FileName);
    IO_STATUS_BLOCK status_block {};
    const auto handle = reinterpret_cast<HANDLE>(written.native());
    const NTSTATUS status = NtSetInformationFile(handle, &status_block, information, static_cast<ULONG>(buffer.size()),
                                                 FileRenameInformation);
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
                  const std::filesystem::path& file, std::string_view bytes,
                  NativeFile& written) { return write_new_file_synced(file, bytes, written, access, hooks); },
            .rename_over = &rename_over,
            .rewrite_synced = &rewrite_file_synced};
}

} // namespace velmora::core
