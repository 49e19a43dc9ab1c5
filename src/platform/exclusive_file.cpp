#include "platform/exclusive_file.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "core/utf8_path.h"

namespace velmora::platform {

ExclusiveFile ExclusiveFile::create(const std::filesystem::path& path)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        throw std::system_error(errno, std::generic_category(), core::utf8_of_path(path));
    }
    return ExclusiveFile(descriptor);
}

ExclusiveFile::ExclusiveFile(int descriptor)
    : descriptor_(descriptor)
{
}

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept
    : descriptor_(other.descriptor_)
{
    other.descriptor_ = -1;
}

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept
{
    if (this != &other) {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        descriptor_ = other.descriptor_;
        other.descriptor_ = -1;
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
            throw std::system_error(EBADF, std::generic_category(), "write after close");
        }
        const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "write");
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void ExclusiveFile::sync()
{
    if (descriptor_ < 0) {
        throw std::system_error(EBADF, std::generic_category(), "sync after close");
    }
    if (::fsync(descriptor_) != 0) {
        throw std::system_error(errno, std::generic_category(), "fsync");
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
        throw std::system_error(errno, std::generic_category(), "close");
    }
}

ExclusiveFile recreate_exclusive_file(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error) {
        throw std::system_error(error, core::utf8_of_path(path));
    }
    return ExclusiveFile::create(path);
}

} // namespace velmora::platform
