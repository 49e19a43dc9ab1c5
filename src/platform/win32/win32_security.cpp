#include "platform/win32/win32_security.h"

#include <cstdint>

#include "platform/directory_acl.h"
#include "platform/win32/last_error.h"
#include "platform/win32/wide_text.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

namespace velmora::platform::win32 {
namespace {

std::string sid_text(PSID sid)
{
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) {
        throw last_error("ConvertSidToStringSid");
    }
    const std::string result = narrow(text);
    LocalFree(text);
    return result;
}

} // namespace

void SecurityDescriptor::Free::operator()(void* descriptor) const
{
    LocalFree(descriptor);
}

SecurityDescriptor::SecurityDescriptor(const std::string& sddl)
{
    PSECURITY_DESCRIPTOR built = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(widen(sddl).c_str(), SDDL_REVISION_1, &built, nullptr)) {
        throw last_error("ConvertStringSecurityDescriptorToSecurityDescriptor");
    }
    descriptor_.reset(built);
}

std::string current_account_sid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        throw last_error("OpenProcessToken");
    }
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    // TOKEN_USER holds a pointer: its storage is aligned for one.
    std::vector<std::uint64_t> buffer((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t) + 1);
    const bool read = GetTokenInformation(token, TokenUser, buffer.data(), size, &size) != FALSE;
    const DWORD error = GetLastError();
    CloseHandle(token);
    if (!read) {
        throw error_of("GetTokenInformation", error);
    }
    return sid_text(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid);
}

std::string protected_dacl_sddl(const std::vector<std::string>& sids, bool inherited)
{
    std::string sddl = "D:P";
    for (const std::string& sid : sids) {
        sddl += std::string("(A;") + (inherited ? "OICI" : "") + ";FA;;;" + sid + ")";
    }
    return sddl;
}

namespace {

// The access list of a descriptor made from protected_dacl_sddl, which the descriptor owns.
PACL dacl_of(const SecurityDescriptor& descriptor)
{
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted)) {
        throw last_error("GetSecurityDescriptorDacl");
    }
    return dacl;
}

} // namespace

void set_protected_dacl(const std::filesystem::path& path, const std::vector<std::string>& sids, bool inherited)
{
    const SecurityDescriptor descriptor(protected_dacl_sddl(sids, inherited));
    std::wstring name = path.wstring();
    const DWORD status = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                               nullptr, dacl_of(descriptor), nullptr);
    if (status != ERROR_SUCCESS) {
        throw error_of("SetNamedSecurityInfo", status);
    }
}

void set_handle_protected_dacl(void* handle, const std::vector<std::string>& sids, bool inherited)
{
    const SecurityDescriptor descriptor(protected_dacl_sddl(sids, inherited));
    const DWORD status
        = SetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                          nullptr, nullptr, dacl_of(descriptor), nullptr);
    if (status != ERROR_SUCCESS) {
        throw error_of("SetSecurityInfo", status);
    }
}

std::vector<std::string> owner_only_folder_sids(const std::string& account)
{
    if (account == LOCAL_SYSTEM_SID) {
        return {account};
    }
    return {account, LOCAL_SYSTEM_SID};
}

std::string owner_sid(const std::filesystem::path& path)
{
    const HANDLE entry = CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                     nullptr);
    if (entry == INVALID_HANDLE_VALUE) {
        throw last_error("CreateFile");
    }
    try {
        std::string owner = handle_owner_sid(entry);
        CloseHandle(entry);
        return owner;
    } catch (...) {
        CloseHandle(entry);
        throw;
    }
}

std::string handle_owner_sid(void* handle)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD status = GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                         nullptr, &descriptor);
    if (status != ERROR_SUCCESS) {
        throw error_of("GetSecurityInfo", status);
    }
    std::string result;
    try {
        result = sid_text(owner);
    } catch (...) {
        LocalFree(descriptor);
        throw;
    }
    LocalFree(descriptor);
    return result;
}

} // namespace velmora::platform::win32
