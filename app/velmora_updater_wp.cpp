// The updater program: one update cycle of the counter program (or, with --self-test, a check of the two TLS
// connections an update needs), then the check of its own scheduled task. Links nothing of the counter program.

#include <string>
#include <vector>

#include "updater/updater_run.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return velmora::updater::run_updater(arguments, velmora::updater::system_run_environment());
}
