#include "platform/single_instance.h"

#include <cerrno>
#include <climits>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::platform {

namespace {

[[noreturn]] void throw_errno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// Lock commands owned by the open file (as a Windows lock is owned by its handle) where the system has them;
// classic process-owned locks otherwise.
#ifdef F_OFD_SETLK
constexpr int SET_LOCK = F_OFD_SETLK;
#else
constexpr int SET_LOCK = F_SETLK;
#endif

bool lock_first_byte(int descriptor)
{
    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    request.l_start = 0;
    request.l_len = 1;
    request.l_pid = 0;
    return ::fcntl(descriptor, SET_LOCK, &request) == 0;
}

} // namespace

bool has_byte_range_locks()
{
    return true;
}

std::optional<InstanceFileLock> InstanceFileLock::try_acquire(const std::filesystem::path& file)
{
    const int descriptor = ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        throw_errno("cannot open the lock file " + file.string());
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
            ::close(descriptor_);
        }
        descriptor_ = std::exchange(other.descriptor_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

InstanceFileLock::~InstanceFileLock()
{
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

void InstanceFileLock::replace_content(std::string_view text)
{
    if (::ftruncate(descriptor_, 0) != 0) {
        throw_errno("cannot empty the lock file " + path_.string());
    }
    // Opened for appending: every write lands at the (new) end of the file.
    while (!text.empty()) {
        const auto written = ::write(descriptor_, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw_errno("cannot write the lock file " + path_.string());
        }
        text.remove_prefix(static_cast<std::size_t>(written));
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
