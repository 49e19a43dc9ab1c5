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

} // namespace

FileCallError::FileCallError(int code, std::string call, const std::string& message)
    : std::runtime_error("(" + std::to_string(code) + ", '" + call + "', '" + message + "')")
    , code_(code)
    , call_(std::move(call))
{
}

SharedReadFile::SharedReadFile(const std::filesystem::path& path)
    : descriptor_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
{
    if (descriptor_ < 0) {
        const int error = errno;
        throw FileCallError(error, "CreateFileW", std::strerror(error));
    }
}

SharedReadFile::~SharedReadFile()
{
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

std::uint64_t SharedReadFile::size() const
{
    struct stat info {};
    if (::fstat(descriptor_, &info) != 0) {
        const int error = errno;
        throw FileCallError(error, "GetFileSize", std::strerror(error));
    }
    return static_cast<std::uint64_t>(info.st_size);
}

std::string SharedReadFile::read_all() const
{
    const std::uint64_t total = size();
    std::string data;
    std::uint64_t offset = 0;
    while (offset < total) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(total - offset, READ_PIECE));
        std::string piece(wanted, '\0');
        const ssize_t read = ::pread(descriptor_, piece.data(), wanted, static_cast<off_t>(offset));
        if (read < 0) {
            const int error = errno;
            throw FileCallError(error, "ReadFile", std::strerror(error));
        }
        if (read == 0) {
            break;
        }
        data.append(piece.data(), static_cast<std::size_t>(read));
        offset += static_cast<std::uint64_t>(read);
    }
    return data;
}

} // namespace velmora::platform
