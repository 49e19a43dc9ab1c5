#pragma once

// HTTPS for the updater on workstations whose Windows root store may be incomplete: a first attempt trusts the
// Windows store; only when the server's certificate fails verification, one second attempt trusts the root
// bundle "cacert.pem" shipped beside the updater, and that bundle alone. Every other failure reaches the caller
// as it came. Also the JSON GET of the update question.

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "updater/url_opening.h"

namespace velmora::updater {

using BundleFinder = std::function<std::optional<std::filesystem::path>()>;

inline constexpr double JSON_GET_TIMEOUT_SECONDS = 20.0;
// The most bytes of a JSON answer read: the transfer ends once the body passes it.
inline constexpr std::size_t JSON_GET_MAX_BYTES = 1024 * 1024;

// Where the bundle is looked for, in order, without empty or repeated entries: the folder of the running
// executable (the program's own files stand beside it).
std::vector<std::filesystem::path> ca_bundle_dirs();

// The first "cacert.pem" that is a regular file in `dirs`; nothing when none is.
std::optional<std::filesystem::path> ca_bundle_path(const std::vector<std::filesystem::path>& dirs);
std::optional<std::filesystem::path> ca_bundle_path();

// True for a certificate verification failure: a UrlError that says so, or any error whose text holds
// "CERTIFICATE_VERIFY_FAILED".
bool is_cert_error(const std::exception& error);

struct TrustedOpenOptions {
    std::optional<double> timeout{};
    // Empty: curl_open.
    Opener opener{};
    // Empty: ca_bundle_path.
    BundleFinder bundle_finder{};
    // The whole call's bound in seconds, both attempts together: the second gets what the first left of it.
    // Nothing: each attempt is held to the opener's own whole bound.
    std::optional<double> deadline_seconds{};
};

// Opens `request` as told above; logs the fallback's WARNING, or its ERROR when no bundle is found.
std::unique_ptr<Response> urlopen_trusted(const OpenRequest& request, const TrustedOpenOptions& options = {});

// GET `url` with "Accept: application/json" through urlopen_trusted and the JSON value of the whole body,
// which must be UTF-8 without a byte-order mark. Throws on every failure (opening, reading, decoding, parsing,
// a body over JSON_GET_MAX_BYTES, whose transfer ends there). The whole call, the body read to its end, is held
// to `through.deadline_seconds`, else to `timeout`.
nlohmann::json http_get_json(const std::string& url, double timeout = JSON_GET_TIMEOUT_SECONDS,
                             const TrustedOpenOptions& through = {});

} // namespace velmora::updater
