#include "platform/facilities.h"
#include "platform/desk/desk.h"
#include "platform/desk/desk_processes.h"
#include "platform/desk/desk_screen_capture.h"
#include "platform/desk/desk_windows.h"

namespace velmora::platform {

// All reading the current desk.
Facilities make_facilities()
{
    const auto desk = std::make_shared<const DeskSource>();
    return {.windows_kind = DESK_WINDOWS_KIND,
            .windows = std::make_shared<const DeskWindowSystem>(desk),
            .screen = std::make_shared<const DeskScreenCapture>(desk),
            .processes = std::make_shared<const DeskProcessList>(desk)};
}

} // namespace velmora::platform
