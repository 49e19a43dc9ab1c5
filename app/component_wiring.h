#pragma once
// What the GUI hub and the basket session are given of the rest of the program: each hook
// bound to the process-wide object that answers it. A hook whose component this build does not hold stays empty
// and gives its neutral answer.
#include <memory>

#include <QApplication>

#include "app/program_objects.h"
#include "main/basket/scan_session.h"
#include "main/basket/scan_promotions.h"
#include "ui/hub/ui_controller.h"

namespace velmora::app {

ui::UiControllerOptions hub_options(ProgramObjects& objects, QApplication* app);

// The session's hooks; `http` is the main server's client with the workstation token. `promotions` act on the
// hub through its relay; null: no promotion at scan time.
counter::ScanSessionServices session_services(ProgramObjects& objects,
                                              std::shared_ptr<counter::ScanPromotions> promotions);

} // namespace velmora::app
