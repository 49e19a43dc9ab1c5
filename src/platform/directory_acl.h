#pragma once

// The Windows security functions that give a folder an explicit, protected access list (DACL): well-known SIDs,
// the current process's user SID (OpenProcessToken + GetTokenInformation(TokenUser)), and SetNamedSecurityInfo
// with DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, each entry being access-allowed,
// FILE_ALL_ACCESS, inherited by files and sub-folders (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE).
//
// Stand-in on this machine (platform/desk/recording_directory_acl.h): the calls are recorded, with outcomes set
// by the test or the demo. On Windows: platform/win32/win32_directory_acl.h.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win_error.h"

namespace velmora::platform {

inline constexpr const char* LOCAL_SYSTEM_SID = "S-1-5-18";        // WinLocalSystemSid
inline constexpr const char* ADMINISTRATORS_SID = "S-1-5-32-544";  // WinBuiltinAdministratorsSid

// The SIDs of the hardened list, in order: local system, Administrators, `current_account_sid`, each one
// skipped when equal to one already listed (two entries when the process runs as local system).
std::vector<std::string> hardened_acl_sids(const std::string& current_account_sid);

class DirectoryAcl {
public:
    virtual ~DirectoryAcl() = default;

    // Binds the security functions. Throws WinError when they cannot be bound; nothing is remembered, the
    // next call tries again.
    virtual void bind_security_functions() const = 0;
    // The user SID of the current process's token, as text. Throws WinError.
    virtual std::string current_account_sid() const = 0;
    // Replaces the DACL of `directory` by a protected one granting full access to `sids` only (owner, group
    // and audit list unchanged). Throws WinError, e.g. ERROR_FILE_NOT_FOUND for a missing folder.
    virtual void set_protected_dacl(const std::filesystem::path& directory,
                                    const std::vector<std::string>& sids) const = 0;
};

// The access lists of this machine: the system's security functions on Windows, the recording stand-in on the
// simulated desk.
std::shared_ptr<const DirectoryAcl> make_directory_acl();

} // namespace velmora::platform
