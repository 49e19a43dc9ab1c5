#pragma once

// Stand-ins for the Windows programs the updater starts (powershell.exe, schtasks.exe, msiexec.exe): each call
// is appended to a record file, one JSON array of its arguments per line, and answered from the desk.
// powershell.exe is answered from the file's real signature check (platform/desk/authenticode.h) when its script
// asks for a signature through Get-AuthenticodeSignature -LiteralPath '...'.
//
// Desk section (every key optional; relative paths are relative to the desk file's folder):
//   "commands": {
//     "record": "calls.jsonl",
//     "outcomes": {"msiexec.exe": {"exit_code": 1603},
//                  "schtasks.exe /Query": {"exit_code": 1, "stderr": "ERROR: The system cannot find..."},
//                  "schtasks.exe /Create": {"exit_code": 0, "stdout": "SUCCESS"}}
//   }
//   An outcome is looked up under "<program> <first argument>", then "<program>", without regard to case;
//   none found: exit code 0, no output. "not_started": "<why>" makes the call fail to start, "timed_out": true
//   makes it outlive its time-out.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_runner.h"
#include "platform/desk/desk.h"

namespace velmora::platform {

// True for the program names this machine answers with the stand-in (any case, with or without a folder).
bool is_recorded_program(std::string_view program);

// Records the call in the desk's record file and answers it. Throws CommandNotStarted or CommandTimedOut as the
// desk says.
CommandResult run_recorded_command(const Desk& desk, const std::vector<std::string>& arguments, double timeout_seconds);

// system_command_runner (platform/command_runner.h) is, on this machine, the stand-in for the recorded programs
// (reading the current desk at each call) and run_command for any other.

// The file path a PowerShell single-quoted literal names after -LiteralPath in `script`: each doubled quote
// (' ‘ ’ ‚ ‛) reads as one. Nothing when the script names no such literal or leaves it open.
std::optional<std::string> literal_path_in_script(std::string_view script);

} // namespace velmora::platform
