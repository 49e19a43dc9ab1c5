// program_arguments on Windows: the process's wide command line (GetCommandLineW) split as the C runtime splits it
// (CommandLineToArgvW), each argument converted from UTF-16; argv, in the ANSI code page, is read only when the
// command line cannot be split.

#include "platform/win32/win32_program_arguments.h"
#include "platform/program_arguments.h"

#include <memory>

#include <windows.h>

#include <shellapi.h> // after windows.h, which it needs

#include "platform/win32/wide_text.h"

namespace velmora::platform {

namespace win32 {

std::vector<std::string> arguments_of_command_line(const std::wstring& command_line)
{
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> split(CommandLineToArgvW(command_line.c_str(), &count),
                                                              &LocalFree);
    std::vector<std::string> arguments;
    if (!split) {
        return arguments;
    }
    for (int index = 0; index < count; ++index) {
        arguments.push_back(narrow(split.get()[index]));
    }
    return arguments;
}

} // namespace win32

std::vector<std::string> program_arguments(int argc, const char* const* argv)
{
    std::vector<std::string> arguments = win32::arguments_of_command_line(GetCommandLineW());
    if (arguments.empty() && argc > 0) {
        arguments.assign(argv, argv + argc);
    }
    return arguments;
}

} // namespace velmora::platform
