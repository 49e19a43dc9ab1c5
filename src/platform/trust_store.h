#pragma once

// The machine's store of trusted root authorities, which HTTPS calls check servers against, as PEM text: the
// local machine's "ROOT" store on Windows (platform/win32/win32_root_store.h), the desk's stand-in on this
// machine (platform/desk/desk_trust_store.h). The side is the one the build compiles.

#include <optional>
#include <string>

namespace velmora::platform {

// Every root authority of the store as PEM certificate blocks, one after the other. Nothing when the TLS
// library's own store of public authorities stands for it. Throws std::runtime_error when the store cannot
// be read.
std::optional<std::string> machine_root_certificates();

} // namespace velmora::platform
