#pragma once

// Local secrets of the workstation (database passwords, tokens) encrypted at rest with machine-scope
// protection: every process of this workstation can read a stored value back, no other machine can.
//
// Stored form of a protected value: "dpapi:" followed by the standard base64 (with "=" padding, no line
// breaks) of the machine-protection blob of the UTF-8 text. A text without that prefix (case-sensitive) is a
// clear value and is read unchanged; every write protects, so files upgrade themselves at their next rewrite.
//
// Values are JSON values: a text normally; null, numbers, booleans, lists and dictionaries pass through.
// No operation throws to its caller. Where the protection facility cannot be bound, `protect` hands values
// back in clear (a caller about to write checks `is_protected` and keeps such a value in memory only).
//
// Optional hardening of the access list of a folder dedicated to server secrets, off unless the environment
// variable VELMORA_HARDEN_SECRETS_ACL is "1". Never apply it to the shared data folder or its `config` folder.
//
// Messages go through the logger "secret_store" and never carry the value protected or read.

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/directory_acl.h"
#include "platform/folders.h"
#include "platform/machine_protect.h"

namespace velmora::infra {

inline constexpr std::string_view PREFIX = "dpapi:";
inline constexpr std::array<std::string_view, 3> SECRET_FIELDS = {"password", "oracle_password", "token"};
inline constexpr std::string_view DESCRIPTION = "velmora-secret-store";
inline constexpr std::string_view ACL_ENV_FLAG = "VELMORA_HARDEN_SECRETS_ACL";
inline constexpr const char* SECRET_STORE_LOGGER = "secret_store";

// True only for a text beginning with "dpapi:".
bool is_protected(const nlohmann::json& value);
bool is_protected(const nlohmann::ordered_json& value);

// Whether the value of ACL_ENV_FLAG (nothing when unset) allows the hardening: exactly "1" once leading and
// trailing white space is removed.
bool acl_hardening_allowed(const std::optional<std::string>& flag_value);

// Binds the machine protection; throws (WinError or otherwise) when it cannot be bound.
using MachineProtectionBinder = std::function<std::shared_ptr<const platform::MachineProtection>()>;

struct SecretStoreOptions {
    MachineProtectionBinder bind_protection{};
    // Null: hardening is never possible (logged as unavailable).
    std::shared_ptr<const platform::DirectoryAcl> directory_acl{};
    // Reads ACL_ENV_FLAG. Empty: the variable counts as unset.
    platform::EnvironmentLookup environment{};
};

class SecretStore {
public:
    explicit SecretStore(SecretStoreOptions options);
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;

    // "dpapi:" + base64 of the blob for a non-empty clear text; anything else (non-text, "", an already
    // protected text) unchanged; the text unchanged too when the protection is unavailable or fails.
    nlohmann::json protect(const nlohmann::json& value) const;
    // The clear text of a protected value, "" when it cannot be read; anything else unchanged.
    nlohmann::json unprotect(const nlohmann::json& value) const;

    // A copy of the dictionary `data` whose listed fields holding a non-empty text are protected
    // (respectively unprotected); absent fields are not added. Non-dictionaries are returned unchanged.
    nlohmann::json protect_fields(const nlohmann::json& data) const;
    nlohmann::json protect_fields(const nlohmann::json& data, const std::vector<std::string>& fields) const;
    nlohmann::json unprotect_fields(const nlohmann::json& data) const;
    nlohmann::json unprotect_fields(const nlohmann::json& data, const std::vector<std::string>& fields) const;
    // The same for dictionaries read with their key order kept (core::read_json_file).
    nlohmann::ordered_json protect_fields(const nlohmann::ordered_json& data) const;
    nlohmann::ordered_json protect_fields(const nlohmann::ordered_json& data,
                                          const std::vector<std::string>& fields) const;
    nlohmann::ordered_json unprotect_fields(const nlohmann::ordered_json& data) const;
    nlohmann::ordered_json unprotect_fields(const nlohmann::ordered_json& data,
                                            const std::vector<std::string>& fields) const;

    // Gives `directory` a protected access list for local system, Administrators and the current account.
    // True when it was set.
    bool harden_directory_acl(const std::filesystem::path& directory) const;
    // False unless ACL_ENV_FLAG allows it (nothing logged), else `harden_directory_acl(directory)`.
    bool maybe_harden_directory_acl(const std::filesystem::path& directory) const;

private:
    // The bound protection, or null when it cannot be bound (tried once; one warning).
    std::shared_ptr<const platform::MachineProtection> crypt() const;
    std::string protect_text(const std::string& text) const;
    std::string unprotect_text(const std::string& text) const;
    template <typename Json>
    Json apply_to_fields(const Json& data, const std::vector<std::string>& fields, bool protecting) const;

    const SecretStoreOptions options_;
    mutable std::mutex mutex_;
    mutable std::shared_ptr<const platform::MachineProtection> crypt_mod_;
    mutable bool crypt_unavailable_ = false;
};

// The workstation's secret store: the machine-key protection of `key_folder` (default: the data folder),
// the recording ACL stand-in and the process environment.
std::shared_ptr<const SecretStore> make_machine_secret_store();
std::shared_ptr<const SecretStore> make_machine_secret_store(const std::filesystem::path& key_folder);

} // namespace velmora::infra
