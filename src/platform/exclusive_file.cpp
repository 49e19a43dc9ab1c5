#include "platform/exclusive_file.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/system_failure.h"

namespace velmora::platform {

namespace {

bool same_file_as(int descriptor, const std::filesystem::path& path)
{
    struct stat opened { };
    struct stat named { };
    return ::fstat(descriptor, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev
        && opened.st_ino == named.st_ino;
}

} // namespace

ExclusiveFile ExclusiveFile::create(const std::filesystem::path& path)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        throw core::errno_failure(errno, "impossible de créer", path);
    }
    ExclusiveFile file(descriptor, path);
    // Held from here; a cleanup that took the fresh file first removes it, and the name then no longer holds it.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 || !same_file_as(descriptor, path)) {
        throw core::errno_failure(EBUSY, "impossible de créer", path);
    }
    return file;
}

ExclusiveFile::ExclusiveFile(int descriptor, std::filesystem::path path)
    : descriptor_(descriptor), path_(std::move(path))
{
}

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_))
{ }

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept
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

ExclusiveFile::~ExclusiveFile()
{
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

void ExclusiveFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (descriptor_ < 0) {
            throw core::errno_failure(EBADF, "impossible d'écrire dans", path_);
        }
        const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw core::errno_failure(errno, "impossible d'écrire dans", path_);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void ExclusiveFile::sync()
{
    if (descriptor_ < 0) {
        throw core::errno_failure(EBADF, "impossible d'enregistrer sur le disque", path_);
    }
    if (::fsync(descriptor_) != 0) {
        throw core::errno_failure(errno, "impossible d'enregistrer sur le disque", path_);
    }
}

void ExclusiveFile::close()
{
    if (descriptor_ < 0) {
        return;
    }
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0 && errno != EINTR) {
        throw core::errno_failure(errno, "impossible de fermer", path_);
    }
}

FileHold ExclusiveFile::close_holding()
{
    if (descriptor_ < 0) {
        throw core::errno_failure(EBADF, "impossible de garder ouvert", path_);
    }
    // The descriptor and its lock are the hold: written once, it is only read from now on.
    return FileHold(std::exchange(descriptor_, -1));
}

ExclusiveFile recreate_exclusive_file(const std::filesystem::path& path)
{
    // A file that another process holds stays: its lock is taken before its name goes.
    const int existing = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (existing >= 0) {
        const FileHold taken(existing);
        if (::flock(existing, LOCK_EX | LOCK_NB) != 0) {
            throw core::errno_failure(EBUSY, "impossible de remplacer", path);
        }
    }
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error) {
        throw core::system_failure(error, "impossible de remplacer", path);
    }
    return ExclusiveFile::create(path);
}

} // namespace velmora::platform
