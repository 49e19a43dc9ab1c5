#include "sim/runtime_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace velmora::sim {

std::filesystem::path runtime_dir_for(const std::optional<std::string>& inherited, const std::filesystem::path& folder)
{
    if (inherited && !inherited->empty()) {
        return *inherited;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                     error);
    }
    if (error) {
        throw std::runtime_error("the runtime folder " + folder.string() + " cannot be made: " + error.message());
    }
    return folder;
}

std::optional<std::string> inherited_runtime_dir()
{
    const char* value = std::getenv(RUNTIME_DIR_VARIABLE);
    return value == nullptr || *value == '\0' ? std::nullopt : std::optional<std::string>(value);
}

} // namespace velmora::sim
