#pragma once
// Where the counter's windows go in a simulated run: on the display, as a pharmacist would see them, or nowhere
// (Qt's offscreen platform) when the run is asked to be headless or there is no display to show them on. The
// choice is made once from the environment the simulation was started in, and the counter is started with it
// whatever the simulation set for itself.
#include <optional>
#include <string>

namespace velmora::sim {

inline constexpr const char* HEADLESS_PLATFORM = "offscreen";

// What the choice depends on, as the simulation found it at start (an unset variable reads as empty).
struct DisplayEnvironment {
    std::string display{};          // DISPLAY
    std::string wayland_display{};  // WAYLAND_DISPLAY
    std::string qt_platform{};      // QT_QPA_PLATFORM
};

DisplayEnvironment display_environment();

// The Qt platform the counter is started with: HEADLESS_PLATFORM when `headless` is asked or neither display
// variable is set; else the platform QT_QPA_PLATFORM names; else nothing, and Qt picks the display's own.
std::optional<std::string> counter_platform(bool headless, const DisplayEnvironment& environment);

} // namespace velmora::sim
