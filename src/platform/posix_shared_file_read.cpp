// The shared read on this system: open, fstat and pread on a descriptor, which an unlink leaves readable.

#include "platform/shared_file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velmora::platform {

namespace {

constexpr std::size_t READ_PIECE = 1u << 20;

int descriptor_of(std::intptr_t handle)
{
    return static_cast<int>(handle);
}

} // namespace

// O_NONBLOCK: a pipe put where a file was expected opens at once instead of waiting for a writer, and is then
// refused with anything else that is not a regular file; it changes nothing for a regular file's reads.
SharedReadFile::SharedReadFile(const std::filesystem::path& path)
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): POSIX open
    : handle_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY))
{
    if (handle_ < 0) {
        const int error = errno;
        throw FileCallError(error, "CreateFileW", std::strerror(error));
    }
    struct stat info {};
    const bool described = ::fstat(descriptor_of(handle_), &info) == 0;
    const int error = described ? EINVAL : errno;
    if (!described || !S_ISREG(info.st_mode)) {
        ::close(descriptor_of(handle_));
        handle_ = -1;
        throw FileCallError(error, "CreateFileW", described ? "not a regular file" : std::strerror(error));
    }
}

SharedReadFile::~SharedReadFile()
{
    if (handle_ >= 0) {
        ::close(descriptor_of(handle_));
    }
}

std::uint64_t SharedReadFile::size() const
{
    struct stat info { };
    if (::fstat(descriptor_of(handle_), &info) != 0) {
        const int error = errno;
        throw FileCallError(error, "GetFileSize", std::strerror(error));
    }
    return static_cast<std::uint64_t>(info.st_size);
}

std::string SharedReadFile::read_at_most(std::uint64_t max_bytes, const std::stop_token& stop) const
{
    const auto total = static_cast<std::size_t>(std::min(size(), max_bytes));
    std::string data(total, '\0');
    std::size_t filled = 0;
    while (filled < total && !stop.stop_requested()) {
        const std::size_t wanted = std::min(total - filled, READ_PIECE);
        const ssize_t read = ::pread(descriptor_of(handle_), data.data() + filled, wanted, static_cast<off_t>(filled));
        if (read < 0) {
            const int error = errno;
            throw FileCallError(error, "ReadFile", std::strerror(error));
        }
        if (read == 0) {
            break;
        }
        filled += static_cast<std::size_t>(read);
    }
    data.resize(filled);
    return data;
}

} // namespace velmora::platform
