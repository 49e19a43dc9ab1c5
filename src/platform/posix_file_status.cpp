// A file's status on this system: stat's modification and status-change times, size and inode.

#include "platform/file_signature.h"

#include <sys/stat.h>

namespace velmora::platform {

namespace {

std::int64_t nanoseconds_of(const struct timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(time.tv_nsec);
}

} // namespace

std::optional<FileStatus> file_status(const std::filesystem::path& file)
{
    struct stat info { };
    if (::stat(file.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileStatus {.signature = {.modified_ns = nanoseconds_of(info.st_mtim),
                                     .size = static_cast<std::uint64_t>(info.st_size),
                                     .file_id = static_cast<std::uint64_t>(info.st_ino)},
                       .changed_ns = nanoseconds_of(info.st_ctim)};
}

} // namespace velmora::platform
