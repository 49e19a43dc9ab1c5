// Program file names on this machine: a Windows program's file name without its ".exe".

#include "platform/executable_names.h"

#include "core/ascii.h"

namespace velmora::platform {

std::string native_executable_name(std::string_view windows_file_name)
{
    constexpr std::string_view SUFFIX = ".exe";
    if (windows_file_name.size() > SUFFIX.size()
        && core::ascii_lower(windows_file_name.substr(windows_file_name.size() - SUFFIX.size())) == SUFFIX) {
        windows_file_name.remove_suffix(SUFFIX.size());
    }
    return std::string(windows_file_name);
}

} // namespace velmora::platform
