// What both systems' appends to a journal share (append_write.h): the folder held, then the system's opening in it.

#include "core/append_write.h"

#include "core/utf8_path.h"

namespace velmora::core {

OwnFileOpening open_own_file(const FileUnder& file, OwnFileUse use)
{
    const WriteFolder held = hold_write_folder(file);
    if (!held.folder) {
        return {.file = {}, .error = held.error};
    }
    return open_own_file(*held.folder, file.name(), use);
}

std::error_code append_to_file(const FileUnder& file, std::string_view bytes)
{
    const WriteFolder held = hold_write_folder(file);
    if (!held.folder) {
        return held.error;
    }
    return append_to_file(*held.folder, file.name(), bytes);
}

namespace unheld {

OwnFileOpening open_own_file(const std::filesystem::path& file, OwnFileUse use)
{
    const HeldParent held = hold_parent_as_it_is(file);
    if (!held.folder) {
        return {.file = {}, .error = held.error};
    }
    return core::open_own_file(*held.folder, utf8_of_path(file.filename()), use);
}

std::error_code append_to_file(const std::filesystem::path& file, std::string_view bytes)
{
    const HeldParent held = hold_parent_as_it_is(file);
    if (!held.folder) {
        return held.error;
    }
    return core::append_to_file(*held.folder, utf8_of_path(file.filename()), bytes);
}

} // namespace unheld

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
