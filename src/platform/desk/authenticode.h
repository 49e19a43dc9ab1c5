#pragma once

// The Authenticode signature of a file as Windows reports it (Get-AuthenticodeSignature): the name of its
// status and the subject of the signing certificate.
//
// Stand-in on this machine: a signed package is a CMS SignedData structure (DER) carrying its payload, checked
// with OpenSSL. Not a SignedData structure: "NotSigned" with no signer. A signature that does not cover the
// payload as it stands: "HashMismatch". A signer that does not chain to the trusted roots: "NotTrusted".
// Otherwise "Valid". The subject is written as Windows writes a distinguished name: "CN=..., O=..., C=FR".

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace velmora::platform {

struct AuthenticodeSignature {
    std::string status{};
    // Nothing when the file carries no signer.
    std::optional<std::string> signer_subject{};
};

// The largest file checked (512 MiB), the updater's cap on a downloaded package.
inline constexpr std::size_t AUTHENTICODE_FILE_MAX_BYTES = std::size_t {512} << 20U;

// Nothing when the file cannot be read or is over AUTHENTICODE_FILE_MAX_BYTES. `trusted_roots`: a PEM file of root
// certificates; with none, no signer is trusted.
std::optional<AuthenticodeSignature> authenticode_signature(const std::filesystem::path& file,
                                                            const std::optional<std::filesystem::path>& trusted_roots);

} // namespace velmora::platform
