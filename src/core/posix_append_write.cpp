// A file of the program's own on a POSIX system, and the append to a journal through it: openat(2) in the held
// folder's descriptor with O_CREAT | O_NOFOLLOW (a link at the name fails it with ELOOP, never followed) and
// O_NONBLOCK (a pipe without a reader fails at once instead of holding the caller), then fstat(2): only a regular
// file with one name is kept.

#include "core/append_write.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace velmora::core {

namespace {

std::error_code append_error()
{
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

} // namespace

OwnFileOpening open_own_file(const HeldFolder& folder, const std::string& name, OwnFileUse use)
{
    const int access = use == OwnFileUse::append ? O_WRONLY | O_APPEND : O_RDWR;
    errno = 0;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): POSIX open takes the new file's mode as a third argument
    NativeFile opened(::openat(static_cast<int>(folder.native()), name.c_str(),
                               access | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (opened.native() < 0) {
        // A pipe without a reader (ENXIO) and a folder (EISDIR) are refused as any other non-file is.
        return {.file = {},
                .error = errno == ENXIO || errno == EISDIR ? std::make_error_code(std::errc::invalid_argument)
                                                           : append_error()};
    }
    struct stat status { };
    if (::fstat(static_cast<int>(opened.native()), &status) != 0) {
        return {.file = {}, .error = append_error()};
    }
    if (!S_ISREG(status.st_mode)) {
        return {.file = {}, .error = std::make_error_code(std::errc::invalid_argument)};
    }
    if (status.st_nlink > 1) {
        // A second name: the bytes would land in a file that someone linked here from elsewhere.
        return {.file = {}, .error = std::make_error_code(std::errc::too_many_links)};
    }
    return {.file = std::move(opened), .error = {}};
}

std::error_code append_to_file(const HeldFolder& folder, const std::string& name, std::string_view bytes)
{
    const OwnFileOpening out = open_own_file(folder, name, OwnFileUse::append);
    if (out.error) {
        return out.error;
    }
    const int fd = static_cast<int>(out.file.native());
    while (!bytes.empty()) {
        errno = 0;
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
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
