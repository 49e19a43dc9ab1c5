#pragma once

// What the updater's HTTPS calls exchange: a request to open, an open answer read in blocks, and the errors
// an opening reports.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/http_message.h"

namespace velmora::updater {

struct OpenRequest {
    std::string url;
    core::HttpHeaders headers{};
};

struct OpenOptions {
    // Bounds the connection and each wait for data; nothing leaves the client's own bounds.
    std::optional<double> timeout{};
    // Replaces the default trust (the Windows root store) when given.
    std::optional<core::TlsPolicy> context{};
    // The whole opening's bound in seconds, from the call to the body's last byte, redirections included: a
    // server that trickles keeps the time-out above from firing, not this. Past it the transfer ends with a
    // UrlError. Nothing: the opener's own whole bound.
    std::optional<double> deadline_seconds{};
};

// An answer of success status whose body is still to be read.
class Response {
public:
    virtual ~Response() = default;
    // At most `max_bytes` of the body; empty once the body has ended. Throws UrlError when the transfer fails.
    virtual std::string read(std::size_t max_bytes) = 0;
    // Ends the transfer; reading after it gives nothing. Idempotent, also run by the destructor.
    virtual void close() = 0;
};

using Opener = std::function<std::unique_ptr<Response>(const OpenRequest&, const OpenOptions&)>;

// The server could not be reached or the transfer failed: refused or cut connection, unknown host, time-out,
// TLS failure, an address of a scheme that is not allowed.
class UrlError : public std::runtime_error {
public:
    UrlError(std::string text, bool certificate_failure)
        : std::runtime_error(std::move(text))
        , certificate_failure_(certificate_failure)
    {
    }
    // True when the server's certificate failed verification (authority, validity, host name).
    bool certificate_failure() const { return certificate_failure_; }

private:
    bool certificate_failure_;
};

// The server answered with a status outside 2xx (after redirections).
class HttpStatusError : public std::runtime_error {
public:
    explicit HttpStatusError(long status)
        : std::runtime_error("HTTP Error " + std::to_string(status))
        , status_(status)
    {
    }
    long status() const { return status_; }

private:
    long status_;
};

} // namespace velmora::updater
