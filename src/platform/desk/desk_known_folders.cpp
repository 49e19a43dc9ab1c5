// The known folders and fixed drives on the simulated desk: what the desk or the environment names.

#include "platform/folders.h"
#include "platform/known_folder.h"

namespace velmora::platform {

std::optional<std::filesystem::path> system_known_folder(KnownFolder folder)
{
    return known_folder(folder);
}

std::vector<std::filesystem::path> fixed_drives()
{
    std::vector<std::filesystem::path> roots;
    if (const auto desk = current_folder_inputs().folder_map) {
        for (const auto& [drive, root] : desk->drives) {
            roots.push_back(root);
        }
    }
    return roots;
}

} // namespace velmora::platform
