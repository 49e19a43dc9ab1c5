#pragma once
// The two chats of the right screen edge as side panels of the counter program: the assistant (Ovela) and the
// advice chat (CONSEIL), each fed by the running state, the settings file and the program's main-server client.

#include <functional>

#include "app/program_objects.h"
#include "app/side_panels.h"

namespace velmora::app {

// The assistant's factory; `objects` must outlive the controller it makes.
std::function<SidePanel<ui::EdgeHandleController>(const SidePanelContext&)> ovela_side_panel_factory(
    ProgramObjects& objects);

// The advice chat's factory; `objects` must outlive the controller it makes.
std::function<SidePanel<ui::EdgeHandleController>(const SidePanelContext&)> conseil_side_panel_factory(
    ProgramObjects& objects);

} // namespace velmora::app
