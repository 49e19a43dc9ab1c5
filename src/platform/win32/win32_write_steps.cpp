// The steps of a replacing write on Windows: CreateFileW, WriteFile and FlushFileBuffers, then MoveFileExW with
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
    default:
        return {static_cast<int>(code), std::system_category()};
    }
}

std::error_code last_error()
{
    return error_of(GetLastError());
}

std::error_code write_synced(const std::filesystem::path& file, std::string_view bytes)
{
    // Readers of the target that share writing keep reading while it is rewritten in place.
    const HANDLE opened = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    std::unique_ptr<void, HandleClose> handle(opened);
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
    return {.write_synced = &write_synced, .rename_over = &rename_over};
}

} // namespace velmora::core
