#pragma once

// Runs a program to its end and hands back its exit code and both outputs: what the updater needs of
// CreateProcess to start powershell.exe, msiexec.exe and schtasks.exe. No shell is involved; each argument is
// passed as it is. A program that cannot be started, or that outlives its time-out (it is then killed), is an
// error the caller receives as an exception.

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::platform {

// The most bytes kept of each output of a program: what comes beyond is read and dropped, so that the program never
// waits on a full pipe and never fills this one's memory.
inline constexpr std::size_t COMMAND_OUTPUT_MAX_BYTES = std::size_t {1} << 20U;

struct CommandResult {
    int returncode = 0;
    // Captured as text in the system's code page (UTF-8 here), each at most COMMAND_OUTPUT_MAX_BYTES.
    std::string stdout_text{};
    std::string stderr_text{};
};

// The program could not be started (not found, not executable, no resources).
class CommandNotStarted : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The program ran longer than its time-out and was killed.
class CommandTimedOut : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `arguments`: the program first, then its arguments. On Windows the program is a full path (a bare name is
// refused: Windows would look for it in the starting program's folder and the current folder before its own;
// platform/system_programs.h names Windows' own programs); here a bare name is looked up in PATH.
using CommandRunner =
    std::function<CommandResult(const std::vector<std::string>& arguments, double timeout_seconds)>;

// Runs the program on this machine, waiting at most `timeout_seconds` for its end and the end of both outputs.
// Throws CommandNotStarted or CommandTimedOut; an empty argument list does not start. On Windows, the program and
// whatever it starts run in one job, killed whole at the time-out.
CommandResult run_command(const std::vector<std::string>& arguments, double timeout_seconds);

// The runner of this machine: run_command on Windows; here, the simulated desk's recorded commands for Windows'
// own programs (platform/desk/recorded_commands.h) and run_command for any other.
CommandRunner system_command_runner();

} // namespace velmora::platform
