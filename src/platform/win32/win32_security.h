#pragma once

// Access lists of files and folders: the current account's SID, a security descriptor granting full access to
// given SIDs only (protected: nothing inherited from the parent), and that list set on an existing entry.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velmora::platform::win32 {

// The user SID of the current process's token, as text ("S-1-5-21-..."). Throws WinError.
std::string current_account_sid();

// The SDDL text of a protected access list granting full access to `sids`, inherited by files and sub-folders
// when `inherited` ("D:P(A;OICI;FA;;;S-1-5-18)...").
std::string protected_dacl_sddl(const std::vector<std::string>& sids, bool inherited);

// A self-relative security descriptor built from SDDL text, freed with the object.
class SecurityDescriptor {
public:
    // Throws WinError when the text is refused.
    explicit SecurityDescriptor(const std::string& sddl);
    // The descriptor (PSECURITY_DESCRIPTOR) for a SECURITY_ATTRIBUTES.
    void* get() const { return descriptor_.get(); }

private:
    struct Free {
        void operator()(void* descriptor) const;
    };
    std::unique_ptr<void, Free> descriptor_;
};

// Replaces the access list of the existing `path` by the protected list granting full access to `sids` only
// (owner, group and audit list unchanged). Throws WinError with the code the system gave.
void set_protected_dacl(const std::filesystem::path& path, const std::vector<std::string>& sids, bool inherited);

// The same on an entry already open (a HANDLE opened with WRITE_DAC), through SetSecurityInfo: the entry the handle
// holds, whatever its path leads to by now. Throws WinError with the code the system gave.
void set_handle_protected_dacl(void* handle, const std::vector<std::string>& sids, bool inherited);

// Whom a folder restricted to its owner grants (core::HeldFolder::restrict_to_owner): `account` (the current one)
// and SYSTEM, which runs the updater, once each.
std::vector<std::string> owner_only_folder_sids(const std::string& account);

// The owner SID of `path` as text, read without following a link. Throws WinError.
std::string owner_sid(const std::filesystem::path& path);

// The owner SID, as text, of an entry already open (a HANDLE opened with READ_CONTROL). Throws WinError.
std::string handle_owner_sid(void* handle);

} // namespace velmora::platform::win32
