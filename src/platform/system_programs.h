#pragma once

// Windows' own programs that the updater starts, by their full path. Windows looks for a bare program name in the
// starting program's folder and in the current folder before its system folder: a schtasks.exe planted beside the
// updater would run with the updater's rights. The command runner refuses a bare name on Windows.

#include <string>
#include <string_view>

namespace velmora::platform {

// Paths under the system folder (System32).
inline constexpr std::string_view SCHTASKS_EXE = "schtasks.exe";
inline constexpr std::string_view MSIEXEC_EXE = "msiexec.exe";
inline constexpr std::string_view POWERSHELL_EXE = "WindowsPowerShell\\v1.0\\powershell.exe";

// The full path of the program under the system folder: GetSystemDirectoryW on Windows, empty when it cannot be
// read (the runner then refuses to start it). On the simulated desk, the path under "C:\Windows\System32" that the
// recorded commands answer (platform/desk/recorded_commands.h).
std::string system_program_path(std::string_view under_system_folder);

} // namespace velmora::platform
