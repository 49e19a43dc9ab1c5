#include "platform/child_process.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace velmora::platform {

// GetModuleFileNameW, with a buffer grown until the whole path fits (long paths pass MAX_PATH).
std::string current_executable_path()
{
    std::wstring path(MAX_PATH, L'\0');
    while (path.size() <= 32768) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return win32::narrow(path);
        }
        path.resize(path.size() * 2);
    }
    return {};
}

} // namespace velmora::platform
