#include "session_windows.h"

#include <string>

#include "platform/win32/win32_session_end_window.h"

namespace velmora::platform::win32_test {

std::vector<HWND> session_windows()
{
    std::vector<HWND> found;
    EnumWindows(
        [](HWND window, LPARAM into) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            std::wstring class_name(64, L'\0');
            class_name.resize(static_cast<std::size_t>(GetClassNameW(window, class_name.data(), 64)));
            if (process == GetCurrentProcessId() && class_name == win32::SESSION_END_WINDOW_CLASS) {
                reinterpret_cast<std::vector<HWND>*>(into)->push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

} // namespace velmora::platform::win32_test
