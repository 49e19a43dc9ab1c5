#include "platform/desk/facilities.h"
#include "platform/desk/desk_processes.h"
#include "platform/desk/desk_screen_capture.h"
#include "platform/desk/desk_windows.h"

namespace velmora::platform {

Facilities make_facilities(std::shared_ptr<const DeskSource> desk)
{
    return {.windows_kind = DESK_WINDOWS_KIND,
            .desk = desk,
            .windows = std::make_shared<const DeskWindowSystem>(desk),
            .screen = std::make_shared<const DeskScreenCapture>(desk),
            .processes = std::make_shared<const DeskProcessList>(desk)};
}

} // namespace velmora::platform
