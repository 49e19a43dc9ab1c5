#pragma once

// The certificate stores Windows decides trust from, as this machine stands them in: the machine's store of
// trusted root authorities, which HTTPS calls check servers against, and the roots an Authenticode signature's
// signer must chain to.
//
// Desk section (every key optional; relative paths are relative to the desk file's folder):
//   "trust_store": {"windows_roots": "roots.pem",          PEM bundle standing for the Windows root store
//                   "authenticode_roots": "publisher.pem"}  PEM certificates Authenticode trusts
// Without a desk entry the root store is the system's own store of public authorities, and Authenticode
// trusts nothing.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/desk/desk.h"

namespace velmora::platform {

// The text of the desk's root bundle; nothing when the desk names none. Throws std::runtime_error when the
// named file cannot be read.
std::optional<std::string> desk_root_certificates(const Desk& desk);

// The PEM file of the roots Authenticode trusts; nothing when the desk names none.
std::optional<std::filesystem::path> authenticode_roots(const Desk& desk);

} // namespace velmora::platform
