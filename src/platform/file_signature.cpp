#include "platform/file_signature.h"

#include <sys/stat.h>

namespace velmora::platform {

namespace {

std::int64_t nanoseconds_of(const struct timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(time.tv_nsec);
}

} // namespace

std::optional<FileSignature> file_signature(const std::filesystem::path& file)
{
    const auto status = file_status(file);
    return status ? std::optional(status->signature) : std::nullopt;
}

std::optional<FileStatus> file_status(const std::filesystem::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileStatus {.signature = {.modified_ns = nanoseconds_of(info.st_mtim),
                                     .size = static_cast<std::uint64_t>(info.st_size),
                                     .file_id = static_cast<std::uint64_t>(info.st_ino)},
                       .changed_ns = nanoseconds_of(info.st_ctim)};
}

bool unchanged_since_read(const FileStatus& read, double read_wall_s, const FileStatus& now)
{
    const double settled_before_ns = (read_wall_s - FILE_STATUS_SETTLED_SECONDS) * 1e9;
    return read == now && static_cast<double>(read.changed_ns) < settled_before_ns
        && static_cast<double>(read.signature.modified_ns) < settled_before_ns;
}

} // namespace velmora::platform
