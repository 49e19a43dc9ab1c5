#pragma once

// Self-signed certificates made at test time with OpenSSL, for the fake HTTPS servers: an EC P-256 key, a
// certificate for IP:127.0.0.1 and DNS:localhost that is also a CA (so its PEM file serves as a CA bundle),
// written as PEM files in a temporary folder removed at process exit, with the certificate's fingerprints.

#include <filesystem>
#include <string>

namespace velmora::fakes {

struct TestCertificate {
    std::filesystem::path cert_path;
    std::filesystem::path key_path;
    std::string cert_pem;
    // Lower-case hex digests of the DER certificate, without separators.
    std::string sha256;
    std::string sha1;
    std::string md5;

    // The certificate of this test process, made on first use and kept.
    static const TestCertificate& shared();
    // A distinct certificate made on first use and kept: a server that is not the pinned one.
    static const TestCertificate& other();
};

// Writes `hex` as upper-case pairs separated by ':', the way certificate viewers show fingerprints.
std::string colon_separated_upper(const std::string& hex);

} // namespace velmora::fakes
