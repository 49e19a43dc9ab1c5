#include "platform/shared_file.h"

#include <algorithm>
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
    // Room for what the file holds now, never the whole cap: a small file under a large cap costs its own size.
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    std::string bytes(error ? std::size_t {0} : static_cast<std::size_t>(std::min<std::uintmax_t>(size, max_bytes)),
                      '\0');
    stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (stream.bad()) {
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(stream.gcount()));
    return bytes;
}

} // namespace velmora::platform
