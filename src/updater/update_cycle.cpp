/*
 * Runs one update from question to installation: a cycle builds the query, asks the server, turns
 * the JSON into an action, downloads the package in bounded blocks, checks it and hands it to the
 * installer. A failed question, download, log folder or installation becomes a log line or a
 * result text, while an answer of the wrong shape throws out of the cycle. Two scope guards look
 * after the package file in turn: one deletes it while the transfer is incomplete, the other once
 * it is whole, so the order in which they take over and release the hold matters.
 */
#include "updater/update_cycle.h"

#include <array>
#include <exception>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/ascii.h"
#include "core/error_text.h"
#include "core/text_cap.h"
#include "core/utf8_path.h"
#include "core/values.h"
#include "platform/command_runner.h"
#include "platform/exclusive_file.h"
#include "platform/file_signature.h"
#include "platform/held_folder.h"
#include "updater/msiexec_log.h"
#include "updater/package_install.h"
#include "updater/private_temp_dir.h"
#include "updater/updater_frame.h"

namespace velmora::updater {

namespace {

// Works byte by byte, so a UTF-8 character of several bytes gives several escapes: "é" is C3 A9
// and comes out as "%C3%A9". "&", "=" and "%" are escaped too, so a value cannot split the query
// into further fields.
std::string form_encode(std::string_view text)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and the shifted index into
        // HEX would fall before the array.
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
            || byte == '_' || byte == '.' || byte == '-' || byte == '~';
        if (kept) {
            encoded += c;
        } else if (byte == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            encoded += HEX[byte >> 4];
            encoded += HEX[byte & 0x0F];
        }
    }
    return encoded;
}

// A missing key and an unset value both give nothing. A set value that is not a string, such as a
// number, is turned into text rather than refused.
std::optional<std::string> set_text(const nlohmann::json& answer, const char* key)
{
    const nlohmann::json& value = core::member_or_null(answer, key);
    return core::truthy(value) ? std::optional<std::string>(core::py_value_text(value)) : std::nullopt;
}

// Removes the package at `path`, once set, when the cycle ends, whatever its outcome: a later cycle downloads it
// again, and nothing of a refused or installed release stays in the temporary folder. Until then the package is
// held (`hold`): another run's cleanup leaves it. The hold ends first, since on Windows it keeps the file from
// going.
class PackageRemoval {
public:
    explicit PackageRemoval(const std::filesystem::path& path) : path_(path) { }
    ~PackageRemoval()
    {
        // An empty path means that no download was completed, so a file that another run holds at
        // the target name is not touched.
        if (path_.empty()) {
            return;
        }
        hold = {};
        // The error_code form reports a failure instead of throwing, which matters in a destructor
        // that may run while an exception unwinds the stack.
        std::error_code error;
        std::filesystem::remove(path_, error);
        if (error) {
            updater_log()->warn("Paquet non supprimé ({}) : {}", core::error_text(error), core::utf8_of_path(path_));
        }
    }
    PackageRemoval(const PackageRemoval&) = delete;
    PackageRemoval& operator=(const PackageRemoval&) = delete;

    platform::FileHold hold;

private:
    // A reference, not a copy: update_once fills the path after building this guard, and the
    // destructor must see the later value. The path must therefore outlive the guard.
    const std::filesystem::path& path_;
};

// Removes from `folder` the packages of earlier runs ("Velmora_<app>_<version>.msi"): a run killed during its
// download or installation leaves its package there, which its own end would have removed. The folder is listed
// and emptied from its held handle (platform/held_folder.h). A package that another run holds (one downloading or
// installing right now, a run by hand during the task's) stays. A link of that name goes itself, never what it
// leads to; a folder of that name stays.
void remove_earlier_packages(const std::filesystem::path& folder, std::string_view app)
{
    // For "wp" this is "Velmora_wp_"; the last underscore keeps out an application whose key
    // merely starts with "wp". It must stay in step with the names package_file_name builds.
    const std::string prefix = "Velmora_" + std::string(app) + "_";
    std::unique_ptr<platform::HeldFolder> held;
    std::vector<platform::FolderEntry> entries;
    try {
        held = platform::hold_folder(folder, 0, platform::FolderMaking::existing_only);
        entries = held->list();
    } catch (const std::system_error&) {
        return; // no folder yet: no package either
    }
    for (const platform::FolderEntry& entry : entries) {
        if (!entry.faithful || !entry.name.starts_with(prefix) || !entry.name.ends_with(".msi")
            || entry.kind == core::EntryKind::folder) {
            continue;
        }
        const std::string package = core::utf8_of_path(folder / core::path_from_utf8(entry.name));
        // Only a regular file is tested for another run's hold. Other kinds, links among them, are
        // removed directly and so end as removed or left.
        const platform::Removal removal = entry.kind == core::EntryKind::regular
            ? held->remove_unheld_file(entry.name)
            : (held->remove(entry.name) ? platform::Removal::removed : platform::Removal::left);
        switch (removal) {
        case platform::Removal::removed:
            updater_log()->info("Paquet d'une exécution précédente supprimé : {}", package);
            break;
        case platform::Removal::held:
            updater_log()->info("Paquet d'une autre exécution en cours laissé en place : {}", package);
            break;
        case platform::Removal::left:
            updater_log()->warn("Paquet d'une exécution précédente non supprimé : {}", package);
            break;
        }
    }
}

// A number read as written ("075") in the decimal form the update server has always received ("75"); any
// other text as it is.
std::string decimal_form(const std::string& number)
{
    if (!core::is_ascii_digits(number)) {
        return number;
    }
    // In "0077" the first digit other than zero is at index 2, which gives "77". A number made
    // only of zeros has none and becomes "0"; substr from npos would throw.
    const auto significant = number.find_first_not_of('0');
    return significant == std::string::npos ? std::string("0") : number.substr(significant);
}

bool is_success_code(int code)
{
    // Besides 0, the codes 3010 and 1641 count as success; update_once reports those two as
    // installed with a restart required.
    for (const int success : MSI_SUCCESS_CODES) {
        if (code == success) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string check_update_query(std::string_view app, std::string_view current_version,
                               const std::optional<std::string>& num_pharma,
                               std::optional<unsigned long long> num_comptoir)
{
    std::string query = "app=" + form_encode(app) + "&current_version=" + form_encode(current_version);
    if (num_pharma) {
        query += "&num_pharma=" + form_encode(decimal_form(*num_pharma));
    }
    if (num_comptoir) {
        query += "&num_comptoir=" + std::to_string(*num_comptoir);
    }
    return query;
}

std::string check_update_url(std::string_view server, std::string_view app, std::string_view current_version,
                             const std::optional<std::string>& num_pharma,
                             std::optional<unsigned long long> num_comptoir)
{
    // Strips every trailing slash, not just one, because CHECK_PATH begins with its own and the
    // two would otherwise double up.
    while (server.ends_with('/')) {
        server.remove_suffix(1);
    }
    return std::string(server) + std::string(CHECK_PATH) + "?"
        + check_update_query(app, current_version, num_pharma, num_comptoir);
}

std::optional<nlohmann::json> check_update(std::string_view server, std::string_view app,
                                           std::string_view current_version,
                                           const std::optional<std::string>& num_pharma,
                                           std::optional<unsigned long long> num_comptoir, const HttpGet& http_get)
{
    const std::string url = check_update_url(server, app, current_version, num_pharma, num_comptoir);
    try {
        // Whatever standard exception the request raises, decoding included, becomes nothing here.
        // decide_action reads that as no action, so the cycle then ends as up-to-date and the
        // warning is the trace of the failure.
        return http_get ? http_get(url) : http_get_json(url);
    } catch (const std::exception& error) {
        updater_log()->warn("check-update injoignable : {}", core::capped_for_log(error.what()));
        return std::nullopt;
    }
}

UpdateAction decide_action(const std::optional<nlohmann::json>& answer)
{
    // No answer, null, {} and [] all stop here as nothing to do. Only a set value goes on, so a
    // non-empty array or true reaches the throw below, which update_once does not catch.
    if (!answer || !core::truthy(*answer)) {
        return {};
    }
    if (!answer->is_object()) {
        throw std::invalid_argument("check-update answer is not an object: " + core::py_value_text(*answer));
    }
    if (!core::switch_value(core::member_or_null(*answer, "update_available"))) {
        return {};
    }
    auto url = set_text(*answer, "download_url");
    if (!url) {
        return {};
    }
    const nlohmann::json& latest = core::member_or_null(*answer, "latest_version");
    // A missing version does not cancel the update: update_once then uses the text "None", and the
    // package is named "Velmora_wp_None.msi" for the application "wp".
    return UpdateAction{.latest_version = latest.is_null() ? std::nullopt
                                                           : std::optional<std::string>(core::py_value_text(latest)),
                        .download_url = std::move(url)};
}

std::optional<std::string> package_file_name(std::string_view app, std::string_view version)
{
    if (version == "." || version == "..") {
        return std::nullopt;
    }
    // One character outside the list refuses the whole version instead of being replaced, so the
    // served text cannot add a folder to the path: "1.2.3-rc1" passes, "1/2" gives nothing.
    for (const char c : version) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.'
            || c == '_' || c == '-';
        if (!allowed) {
            return std::nullopt;
        }
    }
    return "Velmora_" + std::string(app) + "_" + std::string(version) + ".msi";
}

std::filesystem::path download(const std::string& url, const std::filesystem::path& dest, const UrlOpener& opener,
                               std::size_t max_bytes, const PackageRate& rate)
{
    // Keeps just the path. The hold in the temporary HeldPackage ends with this statement, so the
    // caller receives a file that is no longer held.
    return download_held(url, dest, opener, max_bytes, rate).path;
}

namespace {

// The file being downloaded, removed unless the download ends with it whole: a run only ever removes its own
// partial file, never one at that name that another run holds.
class PartialPackage {
public:
    PartialPackage(platform::ExclusiveFile file, const std::filesystem::path& path)
        : file_(std::move(file)), path_(path)
    { }
    ~PartialPackage()
    {
        if (whole_) {
            return;
        }
        // Closed before the removal, since on Windows an open handle can keep the file from being
        // deleted.
        try {
            file_.close();
        } catch (const std::system_error&) {
            // The file goes below whatever its close said.
        }
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    PartialPackage(const PartialPackage&) = delete;
    PartialPackage& operator=(const PartialPackage&) = delete;

    void write(std::string_view block) { file_.write(block); }
    platform::FileHold whole()
    {
        // The flag is set only after the close has succeeded. If close_holding throws, the
        // destructor still sees a partial file and deletes it.
        platform::FileHold hold = file_.close_holding();
        whole_ = true;
        return hold;
    }

private:
    platform::ExclusiveFile file_;
    const std::filesystem::path& path_;
    bool whole_ = false;
};

} // namespace

HeldPackage download_held(const std::string& url, const std::filesystem::path& dest, const UrlOpener& opener,
                          std::size_t max_bytes, const PackageRate& rate)
{
    // The address is opened before the file is created, so a failed request leaves whatever stands
    // at `dest` as it was. A caller's opener receives the URL alone and has to bring its own time
    // bound.
    const auto response = opener ? opener(url)
                                 : urlopen_trusted(OpenRequest{.url = url, .headers = {}},
                                                   {.deadline_seconds = package_deadline_seconds(max_bytes, rate)});
    // If the creation throws, no PartialPackage exists and its destructor deletes nothing, which
    // leaves a file held by another run in place.
    PartialPackage file(platform::recreate_exclusive_file(dest), dest);
    std::size_t written = 0;
    for (std::string block = response->read(DOWNLOAD_BLOCK); !block.empty(); block = response->read(DOWNLOAD_BLOCK)) {
        // `written` never passes `max_bytes`, so the subtraction cannot wrap. With a limit of
        // 100000, a first block of 65536 leaves 34464; a next block of 40000 is refused before it
        // is written, while one of exactly 34464 passes.
        if (block.size() > max_bytes - written) {
            response->close();
            throw std::runtime_error("paquet de plus de " + std::to_string(max_bytes) + " octets — fichier supprimé");
        }
        written += block.size();
        file.write(block);
    }
    // whole() turns off the deletion in PartialPackage, and from here the hold travels with the
    // returned package.
    HeldPackage package {.path = dest, .hold = file.whole()};
    response->close();
    return package;
}

std::string update_once(std::string_view app, std::string_view server,
                        const std::optional<std::string>& current_version, const std::optional<std::string>& num_pharma,
                        std::optional<unsigned long long> num_comptoir, const CycleHooks& hooks)
{
    const auto log = updater_log();
    // The package's folder.
    std::optional<std::filesystem::path> folder;
    try {
        // Set before the cleanup runs, so an error while cleaning does not lose the folder. The
        // cleanup also comes before the version check, so leftovers go even when the installed
        // version is unknown.
        folder = hooks.tmp_dir && !hooks.tmp_dir->empty() ? *hooks.tmp_dir : updater_temp_dir();
        remove_earlier_packages(*folder, app);
    } catch (const std::exception&) {
        // Without its folder the cycle can download nothing: the download says so.
    }
    if (!current_version || current_version->empty()) {
        log->warn("Version installée inconnue → on ne tente rien ce tour-ci.");
        return std::string(RESULT_NO_VERSION);
    }
    const auto answer = check_update(server, app, *current_version, num_pharma, num_comptoir, hooks.http_get);
    const UpdateAction action = decide_action(answer);
    if (!action.download_url) {
        log->info("Aucune mise à jour (installée={}).", *current_version);
        return std::string(RESULT_UP_TO_DATE);
    }
    const std::string latest = text_or_none(action.latest_version);
    log->info("Mise à jour disponible : {} → {}", *current_version, core::capped_for_log(latest));

    std::filesystem::path dest;
    // Declared after `dest`, so it is destroyed first and its reference is still valid. Every
    // return below passes through its destructor.
    PackageRemoval removal(dest);
    try {
        const auto name = package_file_name(app, latest);
        if (!name) {
            // The failure line below cuts the text: the served version may be of any length.
            throw std::invalid_argument("version inutilisable comme nom de fichier : " + core::py_repr_text(latest));
        }
        // When the first attempt to get the folder failed, updater_temp_dir is called again inside
        // this try, so a second failure ends as download-failed.
        const std::filesystem::path target = (folder ? *folder : updater_temp_dir()) / core::path_from_utf8(*name);
        // The guard keeps the hold through verification and installation. `dest` is set only after
        // this succeeds; a failed download has already deleted its own partial file.
        removal.hold = download_held(*action.download_url, target, hooks.opener, hooks.max_package_bytes).hold;
        // Ours from here: the cycle's end removes it.
        dest = target;
    } catch (const std::exception& error) {
        log->error("Téléchargement échoué : {}", core::capped_for_log(error.what()));
        return std::string(RESULT_DOWNLOAD_FAILED);
    }

    // Taken before the verifier runs, as the reference for the comparisons after it: a package
    // that differs by then is rejected even if the verifier accepted it.
    const auto downloaded = platform::file_signature(dest);
    const bool verified = hooks.verifier ? hooks.verifier(dest) : verify_signature(dest);
    if (verified && platform::file_signature(dest) != downloaded) {
        log->error("Paquet modifié depuis son téléchargement : {}", core::utf8_of_path(dest));
    }
    if (!verified || platform::file_signature(dest) != downloaded) {
        log->error("MSI rejeté (signature) — installation annulée.");
        return std::string(RESULT_REJECTED_SIGNATURE);
    }

    std::optional<std::filesystem::path> msi_log;
    // The log is optional: if its folder or name cannot be had, `msi_log` stays empty and the
    // installation goes on.
    try {
        // The installer writes its log as SYSTEM too: into the updater's own folder, never through a link.
        const auto log_folder
            = hooks.msi_log_dir && !hooks.msi_log_dir->empty() ? *hooks.msi_log_dir : updater_temp_dir();
        msi_log = msiexec_log_path(app, latest, log_folder);
    } catch (const std::exception& error) {
        log->warn("Journal msiexec indisponible ({}) — installation sans journal.", core::capped_for_log(error.what()));
    }
    const int code = hooks.installer ? hooks.installer(dest, msi_log)
                                     : install_msi(dest, platform::system_command_runner(), msi_log);
    if (!is_success_code(code)) {
        log->error("msiexec a échoué (code {}). Journal : {}", code, msi_log ? core::utf8_of_path(*msi_log) : "None");
        if (msi_log) {
            for (const auto& line : msiexec_failure_excerpt(*msi_log)) {
                log->error("[msiexec] {}", line);
            }
        }
        return std::string(RESULT_INSTALL_FAILED);
    }
    // Only 3010 or 1641 can arrive here with a value other than 0, since any other code has
    // already returned as install-failed.
    if (code != 0) {
        log->info("Mise à jour {} installée (code {} : redémarrage requis).", latest, code);
    } else {
        log->info("Mise à jour {} installée avec succès.", latest);
    }
    return std::string(RESULT_INSTALLED);
}

} // namespace velmora::updater
