// The append to a journal on a POSIX system: open(2) with O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW (a link at
// the name fails it with ELOOP, never followed) and O_NONBLOCK (a pipe without a reader fails at once instead of
// holding the caller), then fstat(2): only a regular file with one name is written.

#include "core/append_write.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::core {

namespace {

std::error_code append_error()
{
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

// An open descriptor, closed when it goes.
class JournalDescriptor {
public:
    explicit JournalDescriptor(int fd) : fd_(fd) { }
    ~JournalDescriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    JournalDescriptor(const JournalDescriptor&) = delete;
    JournalDescriptor& operator=(const JournalDescriptor&) = delete;

    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

std::error_code append_to_file(const std::filesystem::path& file, std::string_view bytes)
{
    errno = 0;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): POSIX open takes the new file's mode as a third argument
    const JournalDescriptor out(
        ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (out.get() < 0) {
        // A pipe without a reader (ENXIO) and a folder (EISDIR) are refused as any other non-file is.
        return errno == ENXIO || errno == EISDIR ? std::make_error_code(std::errc::invalid_argument) : append_error();
    }
    struct stat opened { };
    if (::fstat(out.get(), &opened) != 0) {
        return append_error();
    }
    if (!S_ISREG(opened.st_mode)) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    if (opened.st_nlink > 1) {
        // A second name: the bytes would land in a file that someone linked here from elsewhere.
        return std::make_error_code(std::errc::too_many_links);
    }
    while (!bytes.empty()) {
        errno = 0;
        const ssize_t written = ::write(out.get(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return append_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

} // namespace velmora::core
