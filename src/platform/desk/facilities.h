#pragma once

// The session's facilities as the program uses them, built once at start-up and handed to whoever needs them.
// On this machine they are the stand-ins backed by the simulated desk.

#include <memory>
#include <string_view>

#include "platform/desk/desk.h"
#include "platform/processes.h"
#include "platform/windows.h"

namespace velmora::platform {

// The screen captured as Qt images (platform/qt/screen_capture.h).
class ScreenCapture;

struct Facilities {
    // What the window facilities are, as the start-up lines name it: "bureau simulé" for the desk's stand-ins.
    std::string_view windows_kind{};
    std::shared_ptr<const DeskSource> desk{};
    std::shared_ptr<const WindowSystem> windows{};
    std::shared_ptr<const ScreenCapture> screen{};
    std::shared_ptr<const ProcessList> processes{};
};

inline constexpr std::string_view DESK_WINDOWS_KIND = "bureau simulé";

// The facilities of this session, all reading `desk`.
Facilities make_facilities(std::shared_ptr<const DeskSource> desk = std::make_shared<const DeskSource>());

} // namespace velmora::platform
