#pragma once
// A scenario's servers and a fresh counter session without the counter, for a developer who starts velmora_wp by
// hand (under a debugger, say): the command that starts it there is printed, and the servers answer until Ctrl-C.
// When the scenario's main server offers a release, the command that runs the updater there is printed too.
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/counter_desk.h"
#include "sim/counter_process.h"
#include "sim/scenario_run.h"

namespace velmora::sim {

// A shell command that starts `program` with `environment` over the shell's own: "cd 'folder' &&" when a
// `working_dir` is given, then "env", "-u NAME" for each variable to remove, NAME='value' for each to set, then the
// program, every value single-quoted.
std::string shell_command(const CounterProcess::Environment& environment, const std::filesystem::path& program,
                          const std::filesystem::path& working_dir = {});

// The updater's environment on the session's desk: the desk, and a temporary folder inside the session.
CounterProcess::Environment updater_environment(const CounterDesk& desk);
// The updater beside the counter program `program`, with its arguments for one cycle against `server`.
std::filesystem::path updater_program(const std::filesystem::path& program);
std::vector<std::string> updater_arguments(const std::string& server);

// Builds the session in `options.out_dir` and starts the scenario's servers, writes the command to `out`, then
// serves until `stop` is true (asked a few times a second). Throws like run_scenario.
void serve_without_counter(const RunOptions& options, std::ostream& out, const std::function<bool()>& stop);

} // namespace velmora::sim
