#pragma once
// What the GUI hub, the basket session and the patient monitor are given of the rest of the program: each hook
// bound to the process-wide object that answers it. A hook whose component this build does not hold stays empty
// and gives its neutral answer.
#include <memory>

#include <QApplication>

#include "app/program_objects.h"
#include "main/basket/scan_session.h"
#include "main/monitor/monitor_services.h"
#include "main/panel/billing_window_capture.h"
#include "ui/hub/ui_controller.h"

namespace velmora::app {

ui::UiControllerOptions hub_options(ProgramObjects& objects, QApplication* app);

// The session's hooks; `http` is the main server's client with the workstation token.
counter::ScanSessionServices session_services(ProgramObjects& objects);

// The monitor's hooks over the billing-window reader, the session and the hub, which must outlive the monitor.
counter::MonitorServices monitor_services(ProgramObjects& objects, std::shared_ptr<ui::UiController> hub,
                                          std::shared_ptr<counter::ScanSession> session,
                                          std::shared_ptr<const counter::BillingWindowCapture> capture);

} // namespace velmora::app
