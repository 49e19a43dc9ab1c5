/*
 * Takes the account's temporary root, then a private folder beneath it, and throws when either is
 * missing.
 */
#include "updater/private_temp_dir.h"

#include <stdexcept>

#include "core/utf8_path.h"
#include "platform/private_temp.h"

namespace velmora::updater {

std::filesystem::path updater_temp_dir()
{
    const auto root = platform::account_temp_root();
    if (!root) {
        throw std::runtime_error("no temporary folder");
    }
    auto folder = platform::private_temp_folder(*root, "velmora-updater");
    // The root itself is no substitute: callers count on a folder that other accounts cannot
    // write.
    if (!folder) {
        throw std::runtime_error("no private temporary folder under " + core::utf8_of_path(*root));
    }
    return *folder;
}

} // namespace velmora::updater
