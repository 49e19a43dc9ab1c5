// The current user's own folder under a shared temporary folder: "<prefix>-<user SID>", made with a protected
// list granting its user alone full access, and given that list again when it exists already.

#include "platform/private_temp.h"

#include <string>

#include "platform/win32/win32_security.h"
#include "platform/win_error.h"

#include <windows.h>

namespace velmora::platform {

std::optional<std::filesystem::path> private_temp_folder(const std::filesystem::path& temp_root,
                                                         std::string_view prefix)
{
    try {
        const std::string sid = win32::current_account_sid();
        const std::filesystem::path folder = temp_root / (std::string(prefix) + "-" + sid);
        const win32::SecurityDescriptor owner_only(win32::protected_dacl_sddl({sid}, true));
        SECURITY_ATTRIBUTES attributes{};
        attributes.nLength = sizeof attributes;
        attributes.lpSecurityDescriptor = owner_only.get();
        // Fails on an existing entry, link or not; what is there is then checked without following a link.
        CreateDirectoryW(folder.c_str(), &attributes);
        const DWORD kind = GetFileAttributesW(folder.c_str());
        if (kind == INVALID_FILE_ATTRIBUTES || (kind & FILE_ATTRIBUTE_DIRECTORY) == 0
            || (kind & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || win32::owner_sid(folder) != sid) {
            return std::nullopt;
        }
        win32::set_protected_dacl(folder, {sid}, true);
        return folder;
    } catch (const WinError&) {
        return std::nullopt;
    }
}

} // namespace velmora::platform
