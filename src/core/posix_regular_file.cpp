// The reading of a regular file on a POSIX system: open(2) without blocking, fstat(2) on what was opened, then
// pread(2) a piece at a time.

#include "core/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace velmora::core {

namespace {

// The most bytes asked of the system at a time.
constexpr std::size_t REGULAR_READ_PIECE_BYTES = std::size_t {64} << 10U;

} // namespace

std::optional<RegularFileReader> RegularFileReader::open(const std::filesystem::path& path)
{
    // O_NONBLOCK: opening a pipe that has no writer returns at once; it has no effect on a regular file's reads.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): POSIX open
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        return std::nullopt;
    }
    RegularFileReader reader(descriptor);
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return reader;
}

RegularFileReader::RegularFileReader(RegularFileReader&& other) noexcept : handle_(std::exchange(other.handle_, -1)) { }

RegularFileReader& RegularFileReader::operator=(RegularFileReader&& other) noexcept
{
    if (this != &other) {
        if (handle_ >= 0) {
            ::close(static_cast<int>(handle_));
        }
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

RegularFileReader::~RegularFileReader()
{
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
    }
}

std::optional<std::uint64_t> RegularFileReader::size() const
{
    struct stat info {};
    if (::fstat(static_cast<int>(handle_), &info) != 0 || info.st_size < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

std::optional<std::string> RegularFileReader::read(std::uint64_t offset, std::size_t max_bytes) const
{
    std::string bytes;
    while (bytes.size() < max_bytes) {
        const std::size_t had = bytes.size();
        const std::size_t wanted = std::min(REGULAR_READ_PIECE_BYTES, max_bytes - had);
        bytes.resize(had + wanted);
        ssize_t count = 0;
        do {
            count = ::pread(static_cast<int>(handle_), bytes.data() + had, wanted, static_cast<off_t>(offset + had));
        } while (count < 0 && errno == EINTR);
        if (count < 0) {
            return std::nullopt;
        }
        bytes.resize(had + static_cast<std::size_t>(count));
        if (count == 0) {
            break;
        }
    }
    return bytes;
}

} // namespace velmora::core
