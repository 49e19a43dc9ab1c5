// What both systems do the same over a held folder (held_folder.h).

#include "core/held_folder.h"

#include <new>

namespace velmora::core {

std::size_t remove_leftover_files(const HeldFolder& folder, const std::function<bool(const HeldEntry&)>& is_leftover)
{
    std::vector<HeldEntry> entries;
    try {
        entries = folder.list();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return 0;
    }
    std::size_t removed = 0;
    for (const HeldEntry& entry : entries) {
        if (entry.faithful && entry.kind == EntryKind::regular && is_leftover(entry)
            && folder.remove_unheld_file(entry.name) == Removal::removed) {
            ++removed;
        }
    }
    return removed;
}

} // namespace velmora::core
