#pragma once

// The session's facilities as the program uses them, built once at start-up and handed to whoever needs them:
// the stand-ins backed by the simulated desk on this machine (platform/desk/facilities.cpp), the system's own on
// Windows (platform/win32/qt/win32_facilities.cpp).

#include <memory>
#include <string_view>

#include "platform/processes.h"
#include "platform/windows.h"

namespace velmora::platform {

// The screen captured as Qt images (platform/qt/screen_capture.h).
class ScreenCapture;

struct Facilities {
    // What the window facilities are, as the start-up lines name it: "bureau simulé" for the desk's stand-ins.
    std::string_view windows_kind {};
    std::shared_ptr<const WindowSystem> windows {};
    std::shared_ptr<const ScreenCapture> screen {};
    std::shared_ptr<const ProcessList> processes {};
};

inline constexpr std::string_view DESK_WINDOWS_KIND = "bureau simulé";

// The facilities of this session.
Facilities make_facilities();

} // namespace velmora::platform
