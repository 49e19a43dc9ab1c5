#include "platform/single_instance.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/system_failure.h"

#include <windows.h>

namespace velmora::platform {
namespace {

[[noreturn]] void throw_last_error(std::string_view step, const std::filesystem::path& path)
{
    throw core::system_failure({static_cast<int>(GetLastError()), std::system_category()}, step, path);
}

HANDLE handle_of(const core::NativeFile& file)
{
    return reinterpret_cast<HANDLE>(file.native());
}

} // namespace

namespace single_instance_detail {

// LockFileEx on the handle: exclusive, without waiting, the first byte only. The lock belongs to that handle and
// goes with it.
bool lock_first_byte(const core::NativeFile& file)
{
    OVERLAPPED from_start {};
    return LockFileEx(handle_of(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &from_start) != 0;
}

} // namespace single_instance_detail

bool has_byte_range_locks()
{
    return true;
}

void InstanceFileLock::replace_content(std::string_view text)
{
    const HANDLE handle = handle_of(file_);
    LARGE_INTEGER start {};
    if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
        throw_last_error("impossible de vider le fichier de verrou", path_);
    }
    while (!text.empty()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1U << 20U));
        if (!WriteFile(handle, text.data(), chunk, &written, nullptr) || written == 0) {
            throw_last_error("impossible d'écrire le fichier de verrou", path_);
        }
        text.remove_prefix(written);
    }
}

ProcessId current_process_id()
{
    return static_cast<ProcessId>(GetCurrentProcessId());
}

bool process_exists(ProcessId pid)
{
    if (pid == 0) {
        return false;
    }
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) {
        return false;
    }
    DWORD code = 0;
    const bool alive = GetExitCodeProcess(process, &code) != 0 && code == STILL_ACTIVE;
    CloseHandle(process);
    return alive;
}

} // namespace velmora::platform
