// program_arguments on this machine: argv is already the program's bytes, UTF-8 in the locales it runs under.

#include "platform/program_arguments.h"

namespace velmora::platform {

std::vector<std::string> program_arguments(int argc, const char* const* argv)
{
    return argc > 0 ? std::vector<std::string>(argv, argv + argc) : std::vector<std::string> {};
}

} // namespace velmora::platform
