// The parts of a file's signature that are the same on every system; each side reads the status itself
// (posix_file_status.cpp, win32/win32_file_status.cpp).

#include "platform/file_signature.h"

namespace velmora::platform {

std::optional<FileSignature> file_signature(const std::filesystem::path& file)
{
    const auto status = file_status(file);
    return status ? std::optional(status->signature) : std::nullopt;
}

bool unchanged_since_read(const FileStatus& read, double read_wall_s, const FileStatus& now)
{
    const double settled_before_ns = (read_wall_s - FILE_STATUS_SETTLED_SECONDS) * 1e9;
    return read == now && static_cast<double>(read.changed_ns) < settled_before_ns
        && static_cast<double>(read.signature.modified_ns) < settled_before_ns;
}

} // namespace velmora::platform
