// The known folders (SHGetKnownFolderPath) and the fixed drives (GetLogicalDriveStringsW, GetDriveTypeW).

#include "platform/known_folder.h"

#include <string>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace velmora::platform {
namespace {

const KNOWNFOLDERID& folder_id(KnownFolder folder)
{
    switch (folder) {
    case KnownFolder::Public:
        return FOLDERID_Public;
    case KnownFolder::LocalAppData:
        return FOLDERID_LocalAppData;
    case KnownFolder::ProgramData:
        return FOLDERID_ProgramData;
    case KnownFolder::ProgramFiles:
        return FOLDERID_ProgramFiles;
    case KnownFolder::ProgramFilesX86:
        return FOLDERID_ProgramFilesX86;
    }
    return FOLDERID_ProgramData;
}

} // namespace

std::optional<std::filesystem::path> system_known_folder(KnownFolder folder)
{
    PWSTR path = nullptr;
    const HRESULT found = SHGetKnownFolderPath(folder_id(folder), KF_FLAG_DONT_VERIFY, nullptr, &path);
    std::optional<std::filesystem::path> result;
    if (SUCCEEDED(found) && path != nullptr && *path != L'\0') {
        result = std::filesystem::path(path);
    }
    // Freed whether the call succeeded or not.
    CoTaskMemFree(path);
    return result;
}

std::vector<std::filesystem::path> fixed_drives()
{
    std::wstring roots(GetLogicalDriveStringsW(0, nullptr), L'\0');
    roots.resize(GetLogicalDriveStringsW(static_cast<DWORD>(roots.size()), roots.data()));
    std::vector<std::filesystem::path> fixed;
    for (std::size_t start = 0; start < roots.size();) {
        const std::size_t end = roots.find(L'\0', start);
        const std::wstring root = roots.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (!root.empty() && GetDriveTypeW(root.c_str()) == DRIVE_FIXED) {
            fixed.emplace_back(root);
        }
        if (end == std::wstring::npos) {
            break;
        }
        start = end + 1;
    }
    return fixed;
}

} // namespace velmora::platform
