#pragma once

// The two guarded acts on a downloaded release package: the proof of its origin (its Authenticode signature as
// Windows reports it, through PowerShell) and its silent installation by the Windows Installer, with one verbose
// log per attempt of which the newest few are kept.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/command_runner.h"
#include "updater/updater_frame.h"

namespace velmora::updater {

inline constexpr double SIGNATURE_TIMEOUT_SECONDS = 60.0;
inline constexpr double INSTALL_TIMEOUT_SECONDS = 900.0;

// `text` as a PowerShell single-quoted literal: every single-quote form (' ‘ ’ ‚ ‛) doubled, so the literal
// always stands for exactly that text.
std::string powershell_literal(std::string_view text);

// The status and signer subject PowerShell's Get-AuthenticodeSignature reports for the package (empty texts
// when it prints nothing). Errors of the run itself (not started, time-out) reach the caller.
std::pair<std::string, std::string> powershell_signature(const std::filesystem::path& msi_path,
                                                         const platform::CommandRunner& runner);

using Signer = std::function<std::pair<std::string, std::string>(const std::filesystem::path&)>;

// Whether a package signed with that status and subject passes: the status is "Valid" and the subject holds
// `expected_word`, both without regard to case. An empty or blank word passes nothing.
bool signature_accepted(std::string_view status, std::string_view subject, std::string_view expected_word);

// signature_accepted of what the signer reports, against the build's word by default. A failing signer, a
// blank word and a refusal are logged at ERROR. Empty signer: PowerShell through the system's runner.
bool verify_signature(const std::filesystem::path& msi_path, const Signer& signer = {},
                      const std::string& expected_subject = expected_cert_subject());

// "msiexec.exe /i <package> /qn /norestart [/l*v <log>]" and its exit code. Errors of the run reach the caller.
int install_msi(const std::filesystem::path& msi_path, const platform::CommandRunner& runner,
                const std::optional<std::filesystem::path>& log_path);

// The log of this attempt, "msiexec_<app>_<version>.log" in `log_dir`, after deleting the oldest logs of `app`
// there so that MSIEXEC_LOGS_KEPT - 1 remain. Creates the folder. Throws core::SystemFailure (the step, the path and
// the cause in French) when the folder cannot be created or listed, or one of its logs asked or dated.
std::filesystem::path msiexec_log_path(std::string_view app, std::string_view version,
                                       const std::filesystem::path& log_dir);

} // namespace velmora::updater
