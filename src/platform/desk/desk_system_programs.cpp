// Windows' own programs on the simulated desk: their paths as Windows gives them, answered by the recorded
// commands, which know a program by its file name.

#include "platform/system_programs.h"

namespace velmora::platform {

std::string system_program_path(std::string_view under_system_folder)
{
    return "C:\\Windows\\System32\\" + std::string(under_system_folder);
}

} // namespace velmora::platform
