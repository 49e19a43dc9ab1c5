#include "platform/win32/win32_directory_acl.h"

#include "platform/win32/win32_security.h"

namespace velmora::platform::win32 {

void Win32DirectoryAcl::bind_security_functions() const {}

std::string Win32DirectoryAcl::current_account_sid() const
{
    return win32::current_account_sid();
}

void Win32DirectoryAcl::set_protected_dacl(const std::filesystem::path& directory,
                                           const std::vector<std::string>& sids) const
{
    win32::set_protected_dacl(directory, sids, true);
}

} // namespace velmora::platform::win32

namespace velmora::platform {

std::shared_ptr<const DirectoryAcl> make_directory_acl()
{
    return std::make_shared<const win32::Win32DirectoryAcl>();
}

} // namespace velmora::platform
