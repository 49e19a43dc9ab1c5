// The start's stop told on Windows, where the program has no console: a message box of its own (no owner window),
// one OK button and an error icon, brought in front of the other windows, the texts in UTF-16.

#include "platform/start_stop_notice.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace velmora::platform {

void show_start_stopped(const std::string& title, const std::string& text) noexcept
{
    try {
        const std::wstring wide_title = win32::widen(title);
        const std::wstring wide_text = win32::widen(text);
        MessageBoxW(nullptr, wide_text.c_str(), wide_title.c_str(),
                    MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST | MB_TASKMODAL);
    } catch (...) {
        // Nowhere to show it: the exit status still tells.
    }
}

} // namespace velmora::platform
