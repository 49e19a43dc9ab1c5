/*
 * Asks PowerShell for a package's signature and judges the answer, runs the Windows Installer on a
 * package, and chooses the log file for that run while thinning out older ones. verify_signature
 * goes from the quoted path through the script's two output lines to signature_accepted, and turns
 * errors on the way into a refusal. install_msi checks no signature itself, so verify_signature
 * has to have passed before it is called. msiexec_log_path comes before the installation too, as
 * it creates the folder the log goes into.
 */
#include "updater/package_install.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <vector>

#include "core/ascii.h"
#include "core/filesystem_steps.h"
#include "core/quote_forms.h"
#include "core/system_failure.h"
#include "core/text_cap.h"
#include "core/unicode_text.h"
#include "core/utf8_path.h"
#include "platform/command_runner.h"
#include "platform/system_programs.h"
#include "updater/updater_frame.h"

namespace velmora::updater {

namespace {

std::vector<std::string> non_blank_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The bound is inclusive so that the last piece, even an empty one, goes through the loop;
    // `start` then becomes size + 1 and ends it. The empty piece between CR and LF falls to the
    // blank test.
    while (start <= text.size()) {
        auto end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = core::python_trimmed_utf8(std::string_view(text).substr(start, end - start));
        if (!line.empty()) {
            lines.push_back(std::move(line));
        }
        start = end + 1;
    }
    return lines;
}

} // namespace

std::string powershell_literal(std::string_view text)
{
    std::string literal = "'";
    std::size_t i = 0;
    while (i < text.size()) {
        // PowerShell also takes typographic single quotes as string delimiters, and these span
        // several bytes in UTF-8, so the whole form is copied twice and skipped by its length:
        // l'app becomes 'l''app'.
        const std::size_t quote = core::quote_length(text, i);
        if (quote == 0) {
            literal += text[i++];
            continue;
        }
        const std::string_view form = text.substr(i, quote);
        literal += form;
        literal += form;
        i += quote;
    }
    literal += "'";
    return literal;
}

std::pair<std::string, std::string> powershell_signature(const std::filesystem::path& msi_path,
                                                         const platform::CommandRunner& runner)
{
    // The status must be written before the subject, since the lines are told apart by position
    // alone. -LiteralPath keeps brackets in the path from being read as wildcards.
    const std::string script = "$s = Get-AuthenticodeSignature -LiteralPath "
        + powershell_literal(core::utf8_of_path(msi_path))
        + "; Write-Output $s.Status; Write-Output $s.SignerCertificate.Subject";
    const platform::CommandResult result = runner(
        {platform::system_program_path(platform::POWERSHELL_EXE), "-NoProfile", "-NonInteractive", "-Command", script},
        SIGNATURE_TIMEOUT_SECONDS);
    const auto lines = non_blank_lines(result.stdout_text);
    // An unsigned package has no certificate subject, which leaves that text empty. Output without
    // any line gives an empty status, which signature_accepted refuses.
    return {lines.empty() ? std::string() : lines[0], lines.size() < 2 ? std::string() : lines[1]};
}

bool signature_accepted(std::string_view status, std::string_view subject, std::string_view expected_word)
{
    // The blank test is needed because searching for an empty text succeeds at position 0, so an
    // empty word would match every subject. The status must match whole, the word anywhere in the
    // subject.
    return !core::ascii_trim(expected_word).empty() && core::ascii_lower(status) == "valid"
           && core::ascii_lower(subject).find(core::ascii_lower(expected_word)) != std::string::npos;
}

bool verify_signature(const std::filesystem::path& msi_path, const Signer& signer, const std::string& expected)
{
    // signature_accepted would refuse a blank word as well; asking first spares the signer's run
    // and logs the real cause.
    if (core::ascii_trim(expected).empty()) {
        updater_log()->error("Signature refusée : aucun mot attendu pour l'éditeur");
        return false;
    }
    std::pair<std::string, std::string> read;
    try {
        read = signer ? signer(msi_path) : powershell_signature(msi_path, platform::system_command_runner());
    } catch (const std::exception& error) {
        updater_log()->error("Vérification de signature impossible : {}", core::capped_for_log(error.what()));
        return false;
    }
    const auto& [status, subject] = read;
    const bool passes = signature_accepted(status, subject, expected);
    if (!passes) {
        updater_log()->error("Signature refusée (status={}, sujet={})", core::capped_for_log(status),
                             core::capped_for_log(subject));
    }
    return passes;
}

int install_msi(const std::filesystem::path& msi_path, const platform::CommandRunner& runner,
                const std::optional<std::filesystem::path>& log_path)
{
    // /qn shows no window and /norestart holds back a restart, so a needed one shows only in the
    // exit code (3010), which is returned as it is for the caller to interpret.
    std::vector<std::string> arguments = {platform::system_program_path(platform::MSIEXEC_EXE), "/i",
                                          core::utf8_of_path(msi_path), "/qn", "/norestart"};
    if (log_path && !log_path->empty()) {
        arguments.emplace_back("/l*v");
        arguments.push_back(core::utf8_of_path(*log_path));
    }
    return runner(arguments, INSTALL_TIMEOUT_SECONDS).returncode;
}

std::filesystem::path msiexec_log_path(std::string_view app, std::string_view version,
                                       const std::filesystem::path& log_dir)
{
    namespace fs = std::filesystem;
    // The folder has to exist before the listing below, which would otherwise fail on a first run.
    core::create_folders(log_dir);
    // The closing underscore keeps the logs of an app "abc" out of the count for an app "ab".
    const std::string prefix = "msiexec_" + std::string(app) + "_";
    std::vector<std::pair<fs::file_time_type, fs::path>> logs;
    std::error_code error;
    fs::directory_iterator entry(log_dir, error);
    // The constructor and each increment report into the same `error`, which ends the loop; the
    // test after the loop tells a failed listing from a finished one.
    for (const fs::directory_iterator end; !error && entry != end; entry.increment(error)) {
        const fs::path& path = entry->path();
        const std::string name = core::utf8_of_path(path.filename());
        if (!name.starts_with(prefix) || !name.ends_with(".log") || name.size() < prefix.size() + 4) {
            continue;
        }
        std::error_code asked;
        const fs::file_status status = entry->status(asked);
        // Looked at before `asked`, because a vanished file may set the error code as well and
        // must not count as a failure.
        if (status.type() == fs::file_type::not_found) {
            continue; // gone since the listing
        }
        if (asked) {
            throw core::system_failure(asked, "impossible de lire l'état de", path);
        }
        if (!fs::is_regular_file(status)) {
            continue;
        }
        const fs::file_time_type written = fs::last_write_time(path, asked);
        if (asked) {
            throw core::system_failure(asked, "impossible de dater", path);
        }
        logs.emplace_back(written, path);
    }
    if (error) {
        throw core::system_failure(error, "impossible de lister", log_dir);
    }
    std::stable_sort(logs.begin(), logs.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    // One place is left for the log about to be written. If 5 were kept, `keep` would be 4, and of
    // 7 logs the 3 oldest would go. The sum in the loop's condition avoids a subtraction that
    // would wrap when there are fewer logs than `keep`.
    const std::size_t keep = static_cast<std::size_t>(MSIEXEC_LOGS_KEPT - 1);
    for (std::size_t i = 0; i + keep < logs.size(); ++i) {
        std::error_code ignored;
        // A log that cannot be deleted does not hold up the installation; it stays in the folder
        // and is considered again at the next call.
        fs::remove(logs[i].second, ignored);
    }
    return log_dir / core::path_from_utf8(prefix + std::string(version) + ".log");
}

} // namespace velmora::updater
