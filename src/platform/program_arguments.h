#pragma once

// The program's command line as UTF-8 text, its own name first. On Windows `main`'s argv is in the ANSI code page
// (a folder named "Pharmacie Été" arrives as other bytes, or as "?"), so both programs read their arguments here:
// the wide command line itself there (GetCommandLineW, CommandLineToArgvW), argv as it is on this machine
// (posix_program_arguments.cpp).

#include <string>
#include <vector>

namespace velmora::platform {

std::vector<std::string> program_arguments(int argc, const char* const* argv);

} // namespace velmora::platform
