#include "platform/line_end.h"

namespace velmora::platform {

std::string_view native_line_end()
{
    return "\n";
}

} // namespace velmora::platform
