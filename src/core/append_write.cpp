// What both systems' appends to a journal share (append_write.h).

#include "core/append_write.h"

namespace velmora::core {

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
