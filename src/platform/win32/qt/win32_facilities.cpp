// The session's facilities on Windows: the system's windows, screen and processes. The screen reaches the program as
// Qt images (platform/qt/screen_pixels_capture.h), so this is built with the program and its Qt.

#include "platform/facilities.h"
#include "platform/qt/screen_pixels_capture.h"
#include "platform/win32/win32_processes.h"
#include "platform/win32/win32_screen_capture.h"
#include "platform/win32/win32_windows.h"

namespace velmora::platform {

Facilities make_facilities()
{
    // No kind: the start-up lines then name the system's own windows.
    return {.windows_kind = {},
            .windows = std::make_shared<const win32::Win32WindowSystem>(),
            .screen = std::make_shared<const ScreenPixelsCapture>(std::make_shared<const win32::Win32ScreenCapture>()),
            .processes = std::make_shared<const win32::Win32ProcessList>()};
}

} // namespace velmora::platform
