// Windows' own programs under the system folder (GetSystemDirectoryW).

#include "platform/system_programs.h"

#include "platform/win32/wide_text.h"

#include <windows.h>

namespace velmora::platform {

std::string system_program_path(std::string_view under_system_folder)
{
    std::wstring folder(MAX_PATH, L'\0');
    UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (length >= folder.size()) {
        folder.resize(length);
        length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    }
    if (length == 0 || length >= folder.size()) {
        return {};
    }
    folder.resize(length);
    return win32::narrow(folder) + "\\" + std::string(under_system_folder);
}

} // namespace velmora::platform
