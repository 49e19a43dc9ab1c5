#pragma once

// The session's facilities as the program uses them, built once at start-up and handed to whoever needs them.
// On this machine they are the stand-ins backed by the simulated desk.

#include <memory>

#include "platform/desk/desk.h"
#include "platform/processes.h"
#include "platform/windows.h"

namespace velmora::platform {

// The screen captured as Qt images (platform/qt/screen_capture.h).
class ScreenCapture;

struct Facilities {
    std::shared_ptr<const DeskSource> desk{};
    std::shared_ptr<const WindowSystem> windows{};
    std::shared_ptr<const ScreenCapture> screen{};
    std::shared_ptr<const ProcessList> processes{};
};

// The facilities of this session, all reading `desk`.
Facilities make_facilities(std::shared_ptr<const DeskSource> desk = std::make_shared<const DeskSource>());

} // namespace velmora::platform
