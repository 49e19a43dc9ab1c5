#pragma once

// What the interview sheets need of the Windows shell for a file: its default action (ShellExecute without a
// verb), its "print" verb, and a program started on its own and never waited for (CreateProcess with an
// argument vector: Edge on a PDF, Explorer with "/select,"). Failures are exceptions (ShellError).
//
// This machine's stand-in (platform/desk/recorded_shell_files.h) records every call through the recorded commands
// (platform/desk/recorded_commands.h) and
// answers from the desk's "commands" outcomes:
//   the default action is recorded as ["shell", "open", <path>], the print verb as ["shell", "print", <path>],
//   a detached start as its argument vector; outcomes are looked up as there ("shell print", "msedge.exe",
//   "explorer", ...). "not_started" or a non-zero "exit_code" makes the call fail.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>


namespace velmora::platform {

class ShellError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ShellFiles {
public:
    virtual ~ShellFiles() = default;
    // The file's default action. Throws ShellError when the shell refuses it (no associated program, ...).
    virtual void open_default(const std::string& path) = 0;
    // The "print" verb on the file. Throws ShellError when refused.
    virtual void print(const std::string& path) = 0;
    // Starts `arguments` (program first) as an independent process, not waited for. Throws ShellError when the
    // program cannot be started.
    virtual void start_detached(const std::vector<std::string>& arguments) = 0;
};

// The shell of this machine: the system's own on Windows, the recording stand-in on the simulated desk.
std::shared_ptr<ShellFiles> make_shell_files();

} // namespace velmora::platform
