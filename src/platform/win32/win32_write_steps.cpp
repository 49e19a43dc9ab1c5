// The steps of a replacing write on Windows: CreateFileW (the temporary file made new, CREATE_NEW with
// FILE_FLAG_OPEN_REPARSE_POINT: a link or a junction at its name fails it, never followed), WriteFile and
// FlushFileBuffers, then MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH (the rename returns once it is on the disk). Core's own steps
// (core::system_write_steps, which platform::file_write_steps hands on): built into the Windows build of core.

#include "core/atomic_write.h"

#include <algorithm>
#include <memory>

#include <windows.h>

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

// A new file, or the target rewritten in place.
enum class Opening { create_new, rewrite };

std::error_code write_file_synced(const std::filesystem::path& file, std::string_view bytes, Opening opening)
{
    // Readers of the target that share writing keep reading while it is rewritten in place.
    const HANDLE opened = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      opening == Opening::create_new ? CREATE_NEW : OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    std::unique_ptr<void, HandleClose> handle(opened);
    if (opening == Opening::rewrite) {
        BY_HANDLE_FILE_INFORMATION information {};
        // A link or a junction at the target's name is not the target: it is never written through.
        if (!GetFileInformationByHandle(handle.get(), &information)
            || (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
            return std::make_error_code(std::errc::operation_not_permitted);
        }
        if (!SetEndOfFile(handle.get())) {
            return last_error();
        }
    }
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
        if (!WriteFile(handle.get(), bytes.data(), chunk, &written, nullptr) || written == 0) {
            return last_error();
        }
        bytes.remove_prefix(written);
    }
    if (!FlushFileBuffers(handle.get())) {
        return last_error();
    }
    if (!CloseHandle(handle.release())) {
        return last_error();
    }
    return {};
}

std::error_code rename_over(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return last_error();
    }
    return {};
}

} // namespace

AtomicWriteSteps system_write_steps()
{
    return {.write_synced = [](const std::filesystem::path& file,
                               std::string_view bytes) { return write_file_synced(file, bytes, Opening::create_new); },
            .rename_over = &rename_over,
            .rewrite_synced = [](const std::filesystem::path& file,
                                 std::string_view bytes) { return write_file_synced(file, bytes, Opening::rewrite); }};
}

} // namespace velmora::core
