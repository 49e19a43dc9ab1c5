#pragma once

// The command line of CreateProcessW built from separate arguments, quoted so that the C runtime's parsing
// (CommandLineToArgvW) gives each argument back exactly.

#include <string>
#include <vector>

namespace velmora::platform::win32 {

std::wstring command_line(const std::vector<std::string>& arguments);

} // namespace velmora::platform::win32
