#include "platform/shared_file.h"

#include <fstream>
#include <system_error>

namespace velmora::platform {

// A POSIX open never excludes another program's open: a plain read suffices here.
std::optional<std::string> read_shared_file(const std::filesystem::path& file, std::size_t max_bytes)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    std::string bytes(max_bytes, '\0');
    stream.read(bytes.data(), static_cast<std::streamsize>(max_bytes));
    if (stream.bad()) {
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(stream.gcount()));
    return bytes;
}

} // namespace velmora::platform
