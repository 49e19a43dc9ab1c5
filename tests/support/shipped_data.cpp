#include "support/shipped_data.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace velmora::testing {

std::filesystem::path shipped_data_dir()
{
    const char* const set = std::getenv("VELMORA_DATA_DIR");
    const std::filesystem::path dir
        = set != nullptr && *set != '\0' ? std::filesystem::path(set) : std::filesystem::path(VELMORA_SOURCE_DATA_DIR);
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error)) {
        throw std::runtime_error("shipped data folder not found: " + dir.string()
                                 + " (set VELMORA_DATA_DIR to the data/ folder of the sources)");
    }
    return dir;
}

} // namespace velmora::testing
