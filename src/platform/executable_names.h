#pragma once

// Program file names as Windows spells them ("velmora_updater_wp.exe") and as this machine names the same
// program's file.

#include <string>
#include <string_view>

namespace velmora::platform {

// The file name this machine gives the program Windows names `windows_file_name`: on Windows the same name, here
// the name without its ".exe" (any case).
std::string native_executable_name(std::string_view windows_file_name);

} // namespace velmora::platform
