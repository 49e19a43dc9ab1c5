#include "platform/shared_file.h"

#include "core/regular_file.h"

namespace velmora::platform {

// A POSIX open never excludes another program's open: a plain read of the regular file suffices here.
std::optional<std::string> read_shared_file(const std::filesystem::path& file, std::size_t max_bytes)
{
    const auto reader = core::RegularFileReader::open(file);
    if (!reader) {
        return std::nullopt;
    }
    return reader->read(0, max_bytes);
}

} // namespace velmora::platform
