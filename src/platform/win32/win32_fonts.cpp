// The font folders of Windows: the system's (%WINDIR%\Fonts, FOLDERID_Fonts) and the current user's own
// (%LOCALAPPDATA%\Microsoft\Windows\Fonts). Windows has the fonts the renderers name, so none has a stand-in.

#include "platform/fonts.h"

#include <filesystem>

#include "core/utf8_path.h"

#include <windows.h>

#include <shlobj.h>

namespace velmora::platform {
namespace {

std::optional<std::filesystem::path> known_folder_path(const KNOWNFOLDERID& id)
{
    PWSTR path = nullptr;
    const HRESULT found = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path);
    std::optional<std::filesystem::path> result;
    if (SUCCEEDED(found) && path != nullptr) {
        result = std::filesystem::path(path);
    }
    CoTaskMemFree(path);
    return result;
}

} // namespace

std::vector<std::string> default_font_folders()
{
    std::vector<std::string> folders;
    if (const auto system = known_folder_path(FOLDERID_Fonts)) {
        folders.push_back(core::utf8_of_path(*system));
    }
    if (const auto local = known_folder_path(FOLDERID_LocalAppData)) {
        folders.push_back(core::utf8_of_path(*local / L"Microsoft" / L"Windows" / L"Fonts"));
    }
    return folders;
}

std::optional<std::string> font_stand_in(std::string_view /*windows_file_name*/)
{
    return std::nullopt;
}

} // namespace velmora::platform
