#include "sim/display_choice.h"

#include <QString>
#include <QtGlobal>

namespace velmora::sim {

DisplayEnvironment display_environment()
{
    return DisplayEnvironment{.display = qEnvironmentVariable("DISPLAY").toStdString(),
                              .wayland_display = qEnvironmentVariable("WAYLAND_DISPLAY").toStdString(),
                              .qt_platform = qEnvironmentVariable("QT_QPA_PLATFORM").toStdString()};
}

std::optional<std::string> counter_platform(bool headless, const DisplayEnvironment& environment)
{
    if (headless || (environment.display.empty() && environment.wayland_display.empty())) {
        return std::string(HEADLESS_PLATFORM);
    }
    if (!environment.qt_platform.empty()) {
        return environment.qt_platform;
    }
    return std::nullopt;
}

} // namespace velmora::sim
