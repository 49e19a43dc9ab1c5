#include "updater/private_temp_dir.h"

#include <stdexcept>
#include <system_error>

#include "core/utf8_path.h"
#include "platform/private_temp.h"

namespace velmora::updater {

std::filesystem::path updater_temp_dir()
{
    std::error_code error;
    const auto root = std::filesystem::temp_directory_path(error);
    if (error) {
        throw std::runtime_error("no temporary folder: " + error.message());
    }
    auto folder = platform::private_temp_folder(root, "velmora-updater");
    if (!folder) {
        throw std::runtime_error("no private temporary folder under " + core::utf8_of_path(root));
    }
    return *folder;
}

} // namespace velmora::updater
