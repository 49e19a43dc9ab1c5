#pragma once

// Owner-only and hardened folders on Windows: the security functions are linked with the program (advapi32),
// the account is the process token's user, and the list is set with SetNamedSecurityInfoW.

#include "platform/directory_acl.h"

namespace velmora::platform::win32 {

class Win32DirectoryAcl final : public DirectoryAcl {
public:
    // Nothing to bind: the functions are linked with the program.
    void bind_security_functions() const override;
    std::string current_account_sid() const override;
    void set_protected_dacl(const std::filesystem::path& directory,
                            const std::vector<std::string>& sids) const override;
};

} // namespace velmora::platform::win32
