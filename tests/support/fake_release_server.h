#pragma once

// The release side of the updater's world for tests: a publisher's root and signing certificates made at test
// time, release packages signed as the stand-in for Authenticode expects them (CMS SignedData, DER, payload
// attached), tampered and foreign-signed copies, and an HTTPS server on 127.0.0.1 (the shared test
// certificate) that answers the update question and serves the packages.

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "support/fake_server.h"

namespace velmora::testing {

// A certificate with its key, both PEM files in a folder removed at process exit.
struct SigningCertificate {
    std::filesystem::path cert_path;
    std::filesystem::path key_path;
    std::string subject; // as Windows writes it: "CN=..., O=..., C=FR"
};

struct ReleasePublisher {
    // The root the signers chain to; name it as the trusted Authenticode root.
    SigningCertificate root;
    // Signs releases: subject "CN=VELMORA SAS, O=Velmora, C=FR", issued by `root`.
    SigningCertificate signer;
    // Issued by `root` too, for a publisher whose subject lacks the expected word.
    SigningCertificate stranger;
    // Self-signed: chains to no trusted root.
    SigningCertificate untrusted;

    // Made on first use and kept for the test process.
    static const ReleasePublisher& shared();
};

// `payload` signed by `by` as a DER CMS SignedData structure carrying the payload.
std::string signed_package(const std::string& payload, const SigningCertificate& by);

// The package with one byte of its payload changed: the signature no longer covers it.
std::string tampered_package(const std::string& package, const std::string& payload);

class FakeReleaseServer {
public:
    FakeReleaseServer();

    // The main server's base URL (https, 127.0.0.1).
    std::string base_url() const { return server_.base_url(); }
    // The address under which `name` is served.
    std::string package_url(const std::string& name) const { return server_.url("/releases/" + name); }

    // The answer of GET /chat/api/check-update/ (any query).
    void offer(const nlohmann::json& answer, int status = 200);
    // Serves `bytes` at package_url(name).
    void serve_package(const std::string& name, const std::string& bytes);
    // Refuses package_url(name) with `status` (an expired pre-signed address gives 403).
    void refuse_package(const std::string& name, int status);

    FakeServer& server() { return server_; }

private:
    FakeServer server_;
};

} // namespace velmora::testing
