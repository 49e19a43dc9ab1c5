// What both systems' appends to a journal share (append_write.h): the folder held, then the system's opening.

#include "core/append_write.h"

namespace velmora::core {

OwnFileOpening open_own_file(const FileUnder& file, OwnFileUse use)
{
    const WriteFolder held = hold_write_folder(file);
    if (!held.folder) {
        return {.file = {}, .error = held.error};
    }
    return unheld::open_own_file(held.folder->reach(file.name()), use);
}

std::error_code append_to_file(const FileUnder& file, std::string_view bytes)
{
    const WriteFolder held = hold_write_folder(file);
    if (!held.folder) {
        return held.error;
    }
    return unheld::append_to_file(held.folder->reach(file.name()), bytes);
}

bool is_refused_entry(std::error_code error)
{
    return error == std::errc::too_many_symbolic_link_levels || error == std::errc::invalid_argument
        || error == std::errc::too_many_links;
}

std::error_code own_file_opening_error(std::error_code system_error, EntryKind at_name)
{
    if (at_name == EntryKind::link) {
        return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    }
    return system_error;
}

} // namespace velmora::core
