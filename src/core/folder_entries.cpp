/*
 * Lists a folder without throwing on iteration errors, pairing each path with its UTF-8 name.
 */
#include "core/folder_entries.h"

#include <system_error>
#include <utility>

#include "core/utf8_path.h"

namespace velmora::core {

FolderEntry FolderEntry::listed_as(std::filesystem::path path)
{
    // Taken before the path is moved from on the next line.
    std::string name = utf8_of_path(path.filename());
    return {std::move(path), std::move(name)};
}

std::optional<std::vector<FolderEntry>> folder_entries(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error);
    if (error) {
        return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    while (entry != std::filesystem::directory_iterator()) {
        entries.push_back(FolderEntry::listed_as(entry->path()));
        entry.increment(error);
        // A failed increment leaves the iterator at the end, so unchecked, a partial list would
        // pass as complete.
        if (error) {
            return std::nullopt;
        }
    }
    return entries;
}

} // namespace velmora::core
