#include "platform/single_instance.h"

#include <cerrno>
#include <climits>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/system_failure.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::platform {

namespace {

[[noreturn]] void throw_errno(std::string_view step, const std::filesystem::path& path)
{
    throw core::errno_failure(errno, step, path);
}

// Lock commands owned by the open file (as a Windows lock is owned by its handle) where the system has them;
// classic process-owned locks otherwise.
#ifdef F_OFD_SETLK
constexpr int SET_LOCK = F_OFD_SETLK;
#else
constexpr int SET_LOCK = F_SETLK;
#endif

int descriptor_of(const core::NativeFile& file)
{
    return static_cast<int>(file.native());
}

} // namespace

namespace single_instance_detail {

bool lock_first_byte(const core::NativeFile& file)
{
    struct flock request { };
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    request.l_start = 0;
    request.l_len = 1;
    request.l_pid = 0;
    return ::fcntl(descriptor_of(file), SET_LOCK, &request) == 0;
}

} // namespace single_instance_detail

bool has_byte_range_locks()
{
    return true;
}

void InstanceFileLock::replace_content(std::string_view text)
{
    const int descriptor = descriptor_of(file_);
    if (::ftruncate(descriptor, 0) != 0) {
        throw_errno("impossible de vider le fichier de verrou", path_);
    }
    for (off_t offset = 0; !text.empty();) {
        const auto written = ::pwrite(descriptor, text.data(), text.size(), offset);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw_errno("impossible d'écrire le fichier de verrou", path_);
        }
        text.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
    }
}

ProcessId current_process_id()
{
    return static_cast<ProcessId>(::getpid());
}

bool process_exists(ProcessId pid)
{
    // 0 and values past the signed range would address process groups, not one process.
    if (pid == 0 || pid > static_cast<ProcessId>(INT_MAX)) {
        return false;
    }
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

} // namespace velmora::platform
