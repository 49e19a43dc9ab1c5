#pragma once
// What the GUI hub and the basket session are given of the rest of the program: each hook
// bound to the process-wide object that answers it. A hook whose component this build does not hold stays empty
// and gives its neutral answer.
#include <memory>

#include <QApplication>

#include "app/hub_relay.h"
#include "app/program_objects.h"
#include "counter/basket/scan_session.h"
#include "counter/basket/scan_promotions.h"
#include "counter/station/settings_block.h"
#include "ui/hub/ui_controller.h"

namespace velmora::app {

ui::UiControllerOptions hub_options(ProgramObjects& objects, QApplication* app);

// What every settings block does with the renewal service: opens or closes the client, then starts the
// bag-label listener when the service is open and the listener not started yet.
counter::RenewalSwitch renewal_switch(ProgramObjects& objects);

// `_renouv_suivi`: the renewal follow-up over the program's client, each card handed to the hub through `relay`
// from the worker thread that got the answer.
std::shared_ptr<renewal::SuiviComptoir> renewal_follow_up(ProgramObjects& objects, std::shared_ptr<HubRelay> relay);

// The session's hooks; `http` is the main server's client with the workstation token. `promotions` act on the
// hub through its relay; null: no promotion at scan time.
counter::ScanSessionServices session_services(ProgramObjects& objects,
                                              std::shared_ptr<counter::ScanPromotions> promotions);

} // namespace velmora::app
