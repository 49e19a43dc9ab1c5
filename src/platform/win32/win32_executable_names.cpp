// Program file names on Windows: the name Windows gives the file, as it is.

#include "platform/executable_names.h"

namespace velmora::platform {

std::string native_executable_name(std::string_view windows_file_name)
{
    return std::string(windows_file_name);
}

} // namespace velmora::platform
