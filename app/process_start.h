#pragma once
// The top level of the counter program, in its fixed order: the card worker recognised before anything with a
// side effect happens; the shipped-files folder; the single-instance lock, taken before the log is opened so
// that a second copy never touches the log file; the application log; the optional platform facilities; the
// station settings; the server endpoints and the workstation's authentication; the process-wide objects; then
// `main`.
#include <filesystem>

#include "platform/folders.h"

namespace velmora::app {

// The environment variable that names the shipped-files folder of a development run (the source tree's data
// folder); a packaged program keeps its files beside the executable.
inline constexpr const char* BUNDLE_DIR_ENV = "VELMORA_DATA_DIR";

// BUNDLE_DIR: the environment's folder when set and not empty, else the executable's folder.
std::filesystem::path bundle_dir_for(const std::filesystem::path& executable,
                                     const platform::EnvironmentLookup& environment);

// The card worker's run: its exit status. Writes its events on the standard output; no lock, log or window.
int run_card_worker();

// The whole program after the worker check; answers the process's exit status.
int run_counter_program(int argc, char** argv);

} // namespace velmora::app
