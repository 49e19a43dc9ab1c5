#pragma once

// The stand-in of DPAPI on this machine: AES-256-GCM (OpenSSL EVP) under a machine key, 32 random bytes in a key
// file that every account can read. The key file is created on first use, atomically and exclusively (two
// processes starting together end up with one key). By default it is "machine.key" in the data folder
// (%ProgramData%\Velmora, resolved through `data_dir`); another key folder stands for another machine.
//
// Blob layout (version 1):
//   version byte (1) | nonce (12) | description length (2, big-endian) | description (UTF-8)
//   | cipher text | GCM tag (16)
// The version byte, the nonce and the description are authenticated with the cipher text. The description is
// readable from the blob, as DPAPI's is, and is not needed to open it.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/folders.h"
#include "platform/machine_protect.h"

namespace velmora::platform {

inline constexpr const char* MACHINE_KEY_FILE_NAME = "machine.key";
inline constexpr std::size_t MACHINE_KEY_SIZE = 32;
inline constexpr unsigned char MACHINE_BLOB_VERSION = 1;

std::filesystem::path default_machine_key_folder(const FolderInputs& inputs);

// The machine-key stand-in, holding the key read (or created) from `key_folder`.
class MachineKeyProtection final : public MachineProtection {
public:
    // Reads the key file of `key_folder`, creating the folder and the key when missing. Throws WinError when
    // the key can be neither read nor created, or when the key file does not hold exactly 32 bytes.
    explicit MachineKeyProtection(const std::filesystem::path& key_folder);

    std::string protect(std::string_view data, std::string_view description) const override;
    std::string unprotect(std::string_view blob) const override;
    std::string_view name() const override { return "par clé machine (substitut DPAPI)"; }

private:
    std::string key_;
};

} // namespace velmora::platform
