#pragma once

// Certificate pinning for the HTTP client: the server is accepted by the digest of its leaf certificate alone,
// checked inside the TLS handshake so that nothing is sent to a server whose certificate does not match.

#include <optional>
#include <string_view>
#include <vector>

#include <curl/curl.h>

namespace velmora::core {

struct CertificateFingerprint {
    enum class Algorithm { Sha256, Sha1, Md5 };
    Algorithm algorithm = Algorithm::Sha256;
    std::vector<unsigned char> digest;
};

// Reads a hex fingerprint (any case, ':' separators and surrounding blanks allowed); the number of hex digits
// picks the algorithm: 64 SHA-256, 40 SHA-1, 32 MD5. Nothing for any other text.
std::optional<CertificateFingerprint> parse_fingerprint(std::string_view text);

// Installs the fingerprint check on one libcurl easy handle. The object must outlive the transfer; after it,
// `refused()` tells whether a certificate was turned down for not matching.
class PinnedCertificateCheck {
public:
    explicit PinnedCertificateCheck(CertificateFingerprint expected);

    PinnedCertificateCheck(const PinnedCertificateCheck&) = delete;
    PinnedCertificateCheck& operator=(const PinnedCertificateCheck&) = delete;

    // Turns off libcurl's own authority and host-name checks and puts ours in their place. Returns the first
    // libcurl error, so that a build lacking the hook refuses the request instead of going unchecked.
    CURLcode install(CURL* easy);

    bool refused() const { return refused_; }

    // Called from the handshake with the leaf certificate's digest under `expected().algorithm`.
    bool accept(const std::vector<unsigned char>& leaf_digest);
    const CertificateFingerprint& expected() const { return expected_; }

private:
    CertificateFingerprint expected_;
    bool refused_ = false;
};

} // namespace velmora::core
