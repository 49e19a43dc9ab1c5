// The updater program: one update cycle of the counter program (or, with --self-test, a check of the two TLS
// connections an update needs), then the check of its own scheduled task. Links nothing of the counter program.

#include <string>
#include <vector>

#include "platform/library_search.h"
#include "platform/program_arguments.h"
#include "updater/updater_run.h"

int main(int argc, char** argv)
{
    // Before anything loads a library: a library planted in the current folder or on PATH is never loaded as SYSTEM.
    static_cast<void>(velmora::platform::restrict_library_search());
    // As UTF-8 from the wide command line: argv is in the ANSI code page on Windows.
    const std::vector<std::string> given = velmora::platform::program_arguments(argc, argv);
    const std::vector<std::string> arguments(given.begin() + (given.empty() ? 0 : 1), given.end());
    return velmora::updater::run_updater(arguments, velmora::updater::system_run_environment());
}
