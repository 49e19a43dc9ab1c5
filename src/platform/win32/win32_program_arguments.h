#pragma once

// The program's arguments read from its wide command line (program_arguments.h), the parse apart for the tests.

#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform::win32 {

// The arguments of a wide command line as CommandLineToArgvW splits it, each as UTF-8; nothing when it fails.
std::vector<std::string> arguments_of_command_line(const std::wstring& command_line);

} // namespace velmora::platform::win32
