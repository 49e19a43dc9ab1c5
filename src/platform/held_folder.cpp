// What both systems do the same over a held folder (held_folder.h).

#include "platform/held_folder.h"

#include <new>

namespace velmora::platform {

std::size_t remove_leftover_files(const HeldFolder& folder, const std::function<bool(const FolderEntry&)>& is_leftover)
{
    std::vector<FolderEntry> entries;
    try {
        entries = folder.list();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return 0;
    }
    std::size_t removed = 0;
    for (const FolderEntry& entry : entries) {
        if (entry.faithful && entry.kind == core::EntryKind::regular && is_leftover(entry)
            && folder.remove_unheld_file(entry.name) == Removal::removed) {
            ++removed;
        }
    }
    return removed;
}

} // namespace velmora::platform
