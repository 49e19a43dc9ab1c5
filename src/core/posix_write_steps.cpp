// The steps of a replacing write on a POSIX system: open (the temporary file made new, O_EXCL | O_NOFOLLOW), write
// and fsync, then rename(2) over the target.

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

// A new file (what stands at its name, a link included, fails it with EEXIST), or the target rewritten in place.
enum class Opening { create_new, rewrite };

int open_for_writing(const std::filesystem::path& file, Opening opening)
{
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (opening == Opening::create_new ? O_EXCL : O_TRUNC);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): POSIX open takes the new file's mode as a third argument
    return ::open(file.c_str(), flags, 0666);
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

std::error_code write_file_synced(const std::filesystem::path& file, std::string_view bytes, Opening opening)
{
    errno = 0;
    OpenFile out(open_for_writing(file, opening));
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
    return {.write_synced = [](const std::filesystem::path& file,
                               std::string_view bytes) { return write_file_synced(file, bytes, Opening::create_new); },
            .rename_over = &rename_file_over,
            .rewrite_synced = [](const std::filesystem::path& file,
                                 std::string_view bytes) { return write_file_synced(file, bytes, Opening::rewrite); }};
}

} // namespace velmora::core
