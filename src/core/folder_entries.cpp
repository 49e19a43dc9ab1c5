#include "core/folder_entries.h"

#include <system_error>

#include "core/utf8_path.h"

namespace velmora::core {

std::optional<std::vector<FolderEntry>> folder_entries(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error);
    if (error) {
        return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    while (entry != std::filesystem::directory_iterator()) {
        entries.push_back({entry->path(), utf8_of_path(entry->path().filename())});
        entry.increment(error);
        if (error) {
            return std::nullopt;
        }
    }
    return entries;
}

} // namespace velmora::core
