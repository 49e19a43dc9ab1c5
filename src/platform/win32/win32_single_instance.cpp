#include "platform/single_instance.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "core/utf8_path.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

namespace velmora::platform {
namespace {

[[noreturn]] void throw_errno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// LockFileEx on the descriptor's handle: exclusive, without waiting, the first byte only. The lock belongs to
// that handle and goes with it.
bool lock_first_byte(int descriptor)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    OVERLAPPED from_start{};
    return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &from_start) != 0;
}

} // namespace

bool has_byte_range_locks()
{
    return true;
}

std::optional<InstanceFileLock> InstanceFileLock::try_acquire(const std::filesystem::path& file)
{
    int descriptor = -1;
    if (_wsopen_s(&descriptor, file.c_str(), _O_RDWR | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
                  _S_IREAD | _S_IWRITE) != 0) {
        throw_errno("cannot open the lock file " + core::utf8_of_path(file));
    }
    InstanceFileLock opened(descriptor, file);
    if (!lock_first_byte(descriptor)) {
        return std::nullopt;
    }
    return opened;
}

InstanceFileLock::InstanceFileLock(int descriptor, std::filesystem::path path)
    : descriptor_(descriptor)
    , path_(std::move(path))
{
}

InstanceFileLock::InstanceFileLock(InstanceFileLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1))
    , path_(std::move(other.path_))
{
}

InstanceFileLock& InstanceFileLock::operator=(InstanceFileLock&& other) noexcept
{
    if (this != &other) {
        if (descriptor_ >= 0) {
            _close(descriptor_);
        }
        descriptor_ = std::exchange(other.descriptor_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

InstanceFileLock::~InstanceFileLock()
{
    if (descriptor_ >= 0) {
        _close(descriptor_);
    }
}

void InstanceFileLock::replace_content(std::string_view text)
{
    if (_chsize_s(descriptor_, 0) != 0) {
        throw_errno("cannot empty the lock file " + core::utf8_of_path(path_));
    }
    // Opened for appending: every write lands at the (new) end of the file.
    while (!text.empty()) {
        const auto chunk = static_cast<unsigned>(std::min<std::size_t>(text.size(), 1U << 20U));
        const int written = _write(descriptor_, text.data(), chunk);
        if (written < 0) {
            throw_errno("cannot write the lock file " + core::utf8_of_path(path_));
        }
        text.remove_prefix(static_cast<std::size_t>(written));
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
