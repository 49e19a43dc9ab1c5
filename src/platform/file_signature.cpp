#include "platform/file_signature.h"

#include <sys/stat.h>

namespace velmora::platform {

std::optional<FileSignature> file_signature(const std::filesystem::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return std::nullopt;
    }
    const auto seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    const auto nanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    return FileSignature{.modified_ns = seconds * 1'000'000'000 + nanoseconds,
                         .size = static_cast<std::uint64_t>(info.st_size),
                         .file_id = static_cast<std::uint64_t>(info.st_ino)};
}

} // namespace velmora::platform
