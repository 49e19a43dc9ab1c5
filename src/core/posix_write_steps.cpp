// The steps of a replacing write on a POSIX system: open, write and fsync, then rename(2) over the target.

#include "core/atomic_write.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace velmora::core {

namespace {

std::error_code last_error()
{
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

int open_for_writing(const std::filesystem::path& file)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): POSIX open takes the new file's mode as a third argument
    return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}
long long write_some(int fd, const char* data, std::size_t size)
{
    return ::write(fd, data, size);
}
int sync_to_disk(int fd)
{
    return ::fsync(fd);
}
int close_file(int fd)
{
    return ::close(fd);
}

// An open descriptor, closed when it goes; close() reports the error of an explicit close.
class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) { }
    ~OpenFile()
    {
        if (fd_ >= 0) {
            close_file(fd_);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd() const { return fd_; }
    bool close() { return close_file(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

std::error_code write_file_synced(const std::filesystem::path& file, std::string_view bytes)
{
    errno = 0;
    OpenFile out(open_for_writing(file));
    if (out.fd() < 0) {
        return last_error();
    }
    while (!bytes.empty()) {
        errno = 0;
        const long long written = write_some(out.fd(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return last_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    errno = 0;
    if (sync_to_disk(out.fd()) != 0) {
        return last_error();
    }
    errno = 0;
    if (!out.close()) {
        return last_error();
    }
    return {};
}

std::error_code rename_file_over(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return error;
}

} // namespace

AtomicWriteSteps system_write_steps()
{
    return {.write_synced = &write_file_synced, .rename_over = &rename_file_over};
}

} // namespace velmora::core
