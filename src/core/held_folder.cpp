// What both systems do the same over a held folder (held_folder.h).

#include "core/held_folder.h"

#include <new>
#include <system_error>

namespace velmora::core {

HeldParent hold_parent_as_it_is(const std::filesystem::path& file)
{
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    try {
        return {.folder = hold_folder(folder, 0, FolderMaking::existing_only), .error = {}};
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::system_error& failure) {
        return {.folder = {}, .error = failure.code()};
    } catch (const std::exception&) {
        return {.folder = {}, .error = std::make_error_code(std::errc::io_error)};
    }
}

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
