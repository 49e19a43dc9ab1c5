#pragma once

// Machine-scope data protection, the Windows Data Protection API with CRYPTPROTECT_LOCAL_MACHINE: every account
// of this workstation can read a blob made here, no other machine can.
//
// Stand-in on this machine: AES-256-GCM (OpenSSL EVP) under a machine key, 32 random bytes in a key file that
// every account can read. The key file is created on first use, atomically and exclusively (two processes
// starting together end up with one key). By default it is "machine.key" in the data folder
// (%ProgramData%\Velmora, resolved through `data_dir`); another key folder stands for another machine.
//
// Blob layout (version 1):
//   version byte (1) | nonce (12) | description length (2, big-endian) | description (UTF-8)
//   | cipher text | GCM tag (16)
// The version byte, the nonce and the description are authenticated with the cipher text. The description is
// readable from the blob, as DPAPI's is, and is not needed to open it.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/folders.h"
#include "platform/win_error.h"

namespace velmora::platform {

// Win32 codes this facility reports.
inline constexpr int ERROR_INVALID_DATA = 13;
inline constexpr int NTE_BAD_DATA = static_cast<int>(0x80090005u);

class MachineProtection {
public:
    virtual ~MachineProtection() = default;

    // CryptProtectData(data, description, no entropy, no prompt, CRYPTPROTECT_LOCAL_MACHINE): the blob.
    // Throws WinError on failure.
    virtual std::string protect(std::string_view data, std::string_view description) const = 0;
    // CryptUnprotectData(blob, no entropy, no prompt, flags 0): the data, the description being ignored.
    // Throws WinError when the blob is malformed or was made on another machine.
    virtual std::string unprotect(std::string_view blob) const = 0;
};

inline constexpr const char* MACHINE_KEY_FILE_NAME = "machine.key";
inline constexpr std::size_t MACHINE_KEY_SIZE = 32;
inline constexpr unsigned char MACHINE_BLOB_VERSION = 1;

// The folder of the machine key by default: the program's data folder.
std::filesystem::path default_machine_key_folder(const FolderInputs& inputs);
std::filesystem::path default_machine_key_folder();

// The machine-key stand-in, holding the key read (or created) from `key_folder`.
class MachineKeyProtection final : public MachineProtection {
public:
    // Reads the key file of `key_folder`, creating the folder and the key when missing. Throws WinError when
    // the key can be neither read nor created, or when the key file does not hold exactly 32 bytes.
    explicit MachineKeyProtection(const std::filesystem::path& key_folder);

    std::string protect(std::string_view data, std::string_view description) const override;
    std::string unprotect(std::string_view blob) const override;

private:
    std::string key_;
};

// Binds the machine protection of this workstation (the key of `key_folder`). Throws WinError when it
// cannot be bound. The secret store calls this at its first use.
std::shared_ptr<const MachineProtection> bind_machine_protection(const std::filesystem::path& key_folder);

} // namespace velmora::platform
