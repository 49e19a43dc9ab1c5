#pragma once
// The counter's one print service and the counter ticket that prints through it: the printer configuration read
// from the running state at every print, the print-failure report to the main server, and the reconfiguration
// request that a print thread hands to the GUI thread through the bridge (false at once while none exists).
#include <memory>

#include "core/clock.h"
#include "core/http.h"
#include "counter/bridges/moovcare_glue.h"
#include "counter/model/checkup_gate.h"
#include "counter/model/checkup_qr.h"
#include "counter/model/eligibility_recall.h"
#include "counter/model/visit_marks.h"
#include "counter/station/station_state.h"
#include "counter/stats/usage_stats.h"
#include "counter/ticket/counter_ticket.h"
#include "counter/ticket/printer_reconfig_bridge.h"
#include "settings/config_util.h"
#include "ticket_printer/service.h"
#include "ui/printer/printer_detection_progress.h"

namespace velmora::app {

// A print runs on a one-shot thread: whoever hands the counter ticket to such a thread hands a share of the
// program objects that own these inputs (ProgramObjects::share).
struct PrintWiringInputs {
    std::shared_ptr<counter::StationState> state{};
    // The main server's client (its hook adds the workstation token); must outlive the wiring.
    std::shared_ptr<const core::HttpClient> http{};
    counter::UsageStats* usage_stats = nullptr;
    counter::CheckupQr* checkup_qr = nullptr;
    counter::VisitMarks* visit_marks = nullptr;
    counter::MoovCareGlue* moovcare = nullptr;
    // The eligibilities recalled for the patient and the check-up age range; null: none on the ticket.
    counter::LastEligibilities* recall = nullptr;
    counter::CheckupGate* checkup_gate = nullptr;
};

struct PrintWiring {
    // Empty until the GUI thread creates the bridge.
    std::shared_ptr<counter::ReconfigBridgeSlot> reconfig_bridge = std::make_shared<counter::ReconfigBridgeSlot>();
    std::shared_ptr<ticket_printer::PrintService> print_service{};
    std::shared_ptr<counter::CounterTicket> counter_ticket{};
};

// `app_info` carries the pharmacy number and identifier as they are now, for the life of the service.
PrintWiring make_print_wiring(const PrintWiringInputs& inputs);

// What the printer dialogs use: the station's running printer values, the test ticket of the counter ticket,
// and the running values set as one set once a dialog has written the settings file.
// The test prints run on one-shot threads, which share the running state and the ticket (a share of the
// program objects).
ui::PrinterDialogServices printer_dialog_services(std::shared_ptr<counter::StationState> state,
                                                  std::shared_ptr<counter::CounterTicket> ticket);

// Runs the printer settings dialog modally over the station's printer; true when it ended accepted. GUI thread.
bool run_printer_settings_dialog(std::shared_ptr<counter::StationState> state, settings::ConfigStore& config,
                                 std::shared_ptr<counter::CounterTicket> ticket);

// Runs the first-start calibration dialog modally; true when it ended accepted. GUI thread.
bool run_calibration_dialog(std::shared_ptr<counter::StationState> state, settings::ConfigStore& config,
                            std::shared_ptr<counter::CounterTicket> ticket);

// Whether the calibration dialog must run before anything is shown: ticket printing on, the printer not yet
// calibrated, and printing through the printer device context possible.
bool calibration_needed(bool ticket_printing_enabled, bool ticket_printer_calibrated, bool has_win32ui);

} // namespace velmora::app
