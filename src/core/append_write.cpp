// What both systems' appends to a journal share (append_write.h).

#include "core/append_write.h"

namespace velmora::core {

bool is_refused_entry(std::error_code error)
{
    return error == std::errc::too_many_symbolic_link_levels || error == std::errc::invalid_argument
        || error == std::errc::too_many_links;
}

} // namespace velmora::core
