#pragma once

// Telling the person who started the program why its start stops, where a program without a console is seen:
// on Windows a message box (MessageBoxW: one OK button, an error icon, in front of the other windows, no owner;
// platform/win32/win32_start_stop_notice.cpp); on the simulated desk a line of the desk's record of message boxes
// (platform/desk/desk_message_boxes.h), which the simulation and the tests read. Called before the log exists:
// it logs nothing and never throws.

#include <string>

namespace velmora::platform {

// Shows `text` under `title` (both UTF-8) and returns once the person has closed it (at once on the desk).
void show_start_stopped(const std::string& title, const std::string& text) noexcept;

} // namespace velmora::platform
