#pragma once

// Machine-scope data protection, the Windows Data Protection API with CRYPTPROTECT_LOCAL_MACHINE: every account
// of this workstation can read a blob made here, no other machine can. On Windows it is DPAPI itself
// (win32/dpapi_protection); on this machine a stand-in under a machine key file (desk/machine_key_protection).

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win_error.h"

namespace velmora::platform {

// Win32 codes this facility reports.
inline constexpr int WIN_ERROR_INVALID_DATA = 13;
inline constexpr int WIN_NTE_BAD_DATA = static_cast<int>(0x80090005u);

class MachineProtection {
public:
    virtual ~MachineProtection() = default;

    // CryptProtectData(data, description, no entropy, no prompt, CRYPTPROTECT_LOCAL_MACHINE): the blob.
    // Throws WinError on failure.
    virtual std::string protect(std::string_view data, std::string_view description) const = 0;
    // CryptUnprotectData(blob, no entropy, no prompt, flags 0): the data, the description being ignored.
    // Throws WinError when the blob is malformed or was made on another machine.
    virtual std::string unprotect(std::string_view blob) const = 0;
    // What protects, as the log names it: "DPAPI" on Windows, the stand-in's own name elsewhere.
    virtual std::string_view name() const = 0;
};

// The folder of the machine key by default: the program's data folder (unused by DPAPI itself).
std::filesystem::path default_machine_key_folder();

// Binds the machine protection of this workstation: DPAPI on Windows, the key of `key_folder` on this machine.
// Throws WinError when it cannot be bound. The secret store calls this at its first use.
std::shared_ptr<const MachineProtection> bind_machine_protection(const std::filesystem::path& key_folder);

} // namespace velmora::platform
