#pragma once

// One update cycle: ask the main server whether a newer release of the counter program exists for the
// installed version, download its package into a folder only the updater's account can write, have its
// signature verified, install it silently, and answer one result text.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/exclusive_file.h"
#include "updater/package_deadline.h"
#include "updater/trusted_https.h"

namespace velmora::updater {

inline constexpr std::string_view RESULT_NO_VERSION = "no-version";
inline constexpr std::string_view RESULT_UP_TO_DATE = "up-to-date";
inline constexpr std::string_view RESULT_DOWNLOAD_FAILED = "download-failed";
inline constexpr std::string_view RESULT_REJECTED_SIGNATURE = "rejected-signature";
inline constexpr std::string_view RESULT_INSTALL_FAILED = "install-failed";
inline constexpr std::string_view RESULT_INSTALLED = "installed";

inline constexpr std::size_t DOWNLOAD_BLOCK = 65536;
// The largest package downloaded: the answer names no size, and a transfer that passes this ends there.
inline constexpr std::size_t PACKAGE_MAX_BYTES = 512ULL * 1024 * 1024;

using HttpGet = std::function<nlohmann::json(const std::string& url)>;
using UrlOpener = std::function<std::unique_ptr<Response>(const std::string& url)>;
using Verifier = std::function<bool(const std::filesystem::path& msi_path)>;
using Installer =
    std::function<int(const std::filesystem::path& msi_path, const std::optional<std::filesystem::path>& log_path)>;

// The cycle's reach to the outside world; an empty member is the real one.
struct CycleHooks {
    HttpGet http_get{};
    UrlOpener opener{};
    Verifier verifier{};
    Installer installer{};
    // Folder of the package file; empty: the updater's private temporary folder.
    std::optional<std::filesystem::path> tmp_dir{};
    // Folder of the installer logs; empty: the updater's private temporary folder (the installer writes as SYSTEM:
    // never in a folder the users may write, where a link would send its log anywhere).
    std::optional<std::filesystem::path> msi_log_dir{};
    std::size_t max_package_bytes = PACKAGE_MAX_BYTES;
};

// "app=wp&current_version=1.2.3&num_pharma=77&num_comptoir=2": form-encoded (UTF-8, blank as "+", letters,
// digits and "_.-~" as they are, every other byte as %XX), the numbers only when known and in decimal (a pharmacy
// number read as "0077" is sent as 77).
std::string check_update_query(std::string_view app, std::string_view current_version,
                               const std::optional<std::string>& num_pharma,
                               std::optional<unsigned long long> num_comptoir);

// `server` without its trailing "/", CHECK_PATH, "?" and the query.
std::string check_update_url(std::string_view server, std::string_view app, std::string_view current_version,
                             const std::optional<std::string>& num_pharma,
                             std::optional<unsigned long long> num_comptoir);

// The server's answer as `http_get` decoded it, or nothing (logged at WARNING) when the question failed.
std::optional<nlohmann::json> check_update(std::string_view server, std::string_view app,
                                           std::string_view current_version,
                                           const std::optional<std::string>& num_pharma,
                                           std::optional<unsigned long long> num_comptoir = std::nullopt,
                                           const HttpGet& http_get = {});

// What an answer asks for.
struct UpdateAction {
    // The release's version as text ("None" in names and lines when absent): only set with a download address.
    std::optional<std::string> latest_version{};
    std::optional<std::string> download_url{};

    bool operator==(const UpdateAction&) const = default;
};

// Nothing to do (empty action) unless `update_available` and `download_url` are both set (present and
// neither null, false, 0, "", [] nor {}). Throws std::invalid_argument for an answer that is set but not an
// object (an array, a text, a number, true): the server's answer makes no sense then.
UpdateAction decide_action(const std::optional<nlohmann::json>& answer);

// "Velmora_<app>_<version>.msi" when the version can stand as one file-name component (letters, digits,
// "._-", neither "." nor ".."); nothing otherwise.
std::optional<std::string> package_file_name(std::string_view app, std::string_view version);

// Copies the body at `url` into `dest`, created anew once the address has answered, in blocks of 65536 bytes.
// Returns `dest`; every failure is thrown. A body that passes `max_bytes` ends the transfer and its partial file
// is deleted, and so is the partial file of a transfer that breaks off. Without an
// opener of the caller's, the whole transfer is held to package_deadline_seconds of `max_bytes` and `rate`.
std::filesystem::path download(const std::string& url, const std::filesystem::path& dest, const UrlOpener& opener = {},
                               std::size_t max_bytes = PACKAGE_MAX_BYTES, const PackageRate& rate = {});

// A package downloaded and held (platform::FileHold): another run's cleanup leaves it until the hold goes.
struct HeldPackage {
    std::filesystem::path path;
    platform::FileHold hold;
};

// download, the package held from its creation on (platform/exclusive_file.h) and still held once returned. A
// package that another run holds at `dest` (the same release downloaded by both) is left to it: a failure.
HeldPackage download_held(const std::string& url, const std::filesystem::path& dest, const UrlOpener& opener = {},
                          std::size_t max_bytes = PACKAGE_MAX_BYTES, const PackageRate& rate = {});

// One cycle; returns one of the six result texts. The packages an earlier run left in the folder (one killed
// during its download or installation) are removed as the cycle starts, save those another run holds right now,
// and its own package, held from its creation until its installation ends, when the cycle ends, whatever its
// outcome.
std::string update_once(std::string_view app, std::string_view server,
                        const std::optional<std::string>& current_version, const std::optional<std::string>& num_pharma,
                        std::optional<unsigned long long> num_comptoir = std::nullopt, const CycleHooks& hooks = {});

} // namespace velmora::updater
