/*
 * Opens an address with the Windows root store and, only after a certificate failure, once more
 * with a bundle file found beside the executable. Both attempts draw on one deadline, so the
 * fallback gives the server no extra time. http_get_json sits on top: it reads the answer in
 * blocks up to a cap, checks its encoding and parses it. The opener and the bundle search can be
 * replaced through the options; when left empty, curl_open and ca_bundle_path serve.
 */
#include "updater/trusted_https.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string_view>

#include "core/json_read.h"
#include "core/utf8_path.h"
#include "platform/child_process.h"
#include "updater/curl_opener.h"
#include "updater/updater_frame.h"

namespace velmora::updater {

namespace {

constexpr std::size_t READ_BLOCK = 65536;

bool valid_utf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they fall through to the
        // refusal, as do stray continuation bytes and leads above 0xF4.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07u;
        } else {
            return false;
        }
        // Must come before the loop below, which reads `length - 1` bytes past the lead.
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) {
                return false;
            }
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            code = (code << 6) | (next & 0x3Fu);
        }
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        // The lead byte alone cannot rule these out: E0 80 80 decodes to 0, ED A0 80 to the
        // surrogate 0xD800, and F4 90 80 80 to 0x110000.
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

} // namespace

std::vector<std::filesystem::path> ca_bundle_dirs()
{
    std::vector<std::filesystem::path> dirs;
    const std::string executable = platform::current_executable_path();
    // An unknown executable path gives no folder at all, and so no bundle.
    if (!executable.empty()) {
        dirs.push_back(core::path_from_utf8(executable).parent_path());
    }
    return dirs;
}

std::optional<std::filesystem::path> ca_bundle_path(const std::vector<std::filesystem::path>& dirs)
{
    std::vector<std::filesystem::path> seen;
    for (const auto& dir : dirs) {
        // An empty folder would make the candidate relative to the current directory, wherever the
        // process was started.
        if (dir.empty() || std::find(seen.begin(), seen.end(), dir) != seen.end()) {
            continue;
        }
        seen.push_back(dir);
        const auto candidate = dir / core::path_from_utf8(CA_BUNDLE_NAME);
        std::error_code error;
        // With the error code, a place that cannot be examined counts as having no bundle and the
        // search goes on instead of throwing.
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> ca_bundle_path()
{
    return ca_bundle_path(ca_bundle_dirs());
}

bool is_cert_error(const std::exception& error)
{
    if (const auto* url_error = dynamic_cast<const UrlError*>(&error); url_error && url_error->certificate_failure()) {
        return true;
    }
    // Catches errors of other types, such as those of a replaced opener, that name the certificate
    // failure only in their text.
    return std::string_view(error.what()).find("CERTIFICATE_VERIFY_FAILED") != std::string_view::npos;
}

std::unique_ptr<Response> urlopen_trusted(const OpenRequest& request, const TrustedOpenOptions& options)
{
    const Opener opener = options.opener ? options.opener : Opener(curl_open);
    // Taken before the first attempt so that its time is charged to the deadline; a steady clock
    // does not jump when the system time is set.
    const auto started = std::chrono::steady_clock::now();
    const OpenOptions first{.timeout = options.timeout, .context = std::nullopt,
                            .deadline_seconds = options.deadline_seconds};
    std::string bundle_text;
    try {
        return opener(request, first);
    } catch (const std::exception& error) {
        if (!is_cert_error(error)) {
            // Rethrown as it came, type included. Timeouts, HTTP statuses and other failures are
            // not retried, since another set of roots would not change them.
            throw;
        }
        const auto bundle = options.bundle_finder ? options.bundle_finder() : ca_bundle_path();
        if (!bundle) {
            updater_log()->error(
                "Certificat refusé et {} introuvable à côté de l'exe → compléter le magasin racine Windows de ce poste.",
                CA_BUNDLE_NAME);
            throw;
        }
        updater_log()->warn("Magasin racine Windows incomplet ({}) — repli sur {}", error.what(),
                            core::utf8_of_path(*bundle));
        bundle_text = core::utf8_of_path(*bundle);
    }
    std::optional<double> left;
    if (options.deadline_seconds) {
        // With a deadline of 20 seconds and a first attempt that took 5, the second gets 15.
        // Without a deadline `left` stays empty and the opener's own bound applies.
        left = *options.deadline_seconds
            - std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (*left <= 0.0) {
            throw UrlError("the call's deadline passed before the attempt on the bundle", false);
        }
    }
    // Runs outside the try block, so a failure here reaches the caller directly and there is no
    // third attempt.
    return opener(request, OpenOptions{.timeout = options.timeout,
                                       .context = core::TlsPolicy::ca_bundle(bundle_text),
                                       .deadline_seconds = left});
}

nlohmann::json http_get_json(const std::string& url, double timeout, const TrustedOpenOptions& through)
{
    OpenRequest request{.url = url, .headers = {}};
    request.headers.set("Accept", "application/json");
    // `timeout` replaces the one in `through`, whereas a deadline already set there is kept.
    TrustedOpenOptions options = through;
    options.timeout = timeout;
    // The question is held to its time-out as a whole, however slowly its answer comes.
    options.deadline_seconds = through.deadline_seconds.value_or(timeout);
    const auto response = urlopen_trusted(request, options);
    std::string body;
    // An empty block marks the end of the body.
    for (std::string block = response->read(READ_BLOCK); !block.empty();
         block = response->read(READ_BLOCK)) {
        body += block;
        // Checked after each block, so an endless answer is dropped soon after it passes the cap;
        // a body of exactly the cap is accepted.
        if (body.size() > JSON_GET_MAX_BYTES) {
            response->close();
            throw std::runtime_error("answer over " + std::to_string(JSON_GET_MAX_BYTES) + " bytes");
        }
    }
    response->close();
    if (!valid_utf8(body)) {
        throw std::runtime_error("answer is not valid UTF-8");
    }
    // The mark is valid UTF-8 itself, so the check above lets it through.
    if (body.starts_with("\xEF\xBB\xBF")) {
        throw std::runtime_error("answer begins with a byte-order mark: not JSON");
    }
    core::JsonReadError error;
    nlohmann::json value = core::parse_json(body, &error);
    // A discarded value means the parsing failed; the JSON text null is a proper value and is
    // returned.
    if (value.is_discarded()) {
        throw std::runtime_error("answer is not JSON: " + core::json_error_text(error));
    }
    return value;
}

} // namespace velmora::updater
