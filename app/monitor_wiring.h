#pragma once
// What the patient monitor is given of the rest of the program: each hook of MonitorServices bound to the
// process-wide object that answers it; the renewal follow-up's once `main` has made it.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/hub_relay.h"
#include "app/program_objects.h"
#include "counter/basket/scan_session.h"
#include "counter/monitor/monitor_services.h"
#include "counter/panel/billing_window_capture.h"
#include "platform/windows.h"

namespace velmora::app {

// The calendar date of an ISO text "AAAA-MM-JJ" (anything after the tenth character is ignored); nothing for
// any other text or an impossible date.
std::optional<std::chrono::year_month_day> iso_date_of(const std::optional<std::string>& text);

struct MonitorWiringInputs {
    // The hub as the workers see it; the monitor never holds the hub itself.
    std::shared_ptr<HubRelay> hub{};
    std::shared_ptr<counter::ScanSession> session{};
    std::shared_ptr<const counter::BillingWindowCapture> capture{};
    // Reads the billing window's title for its diagnostic watcher; null without window access.
    std::shared_ptr<const platform::WindowSystem> windows{};
};

counter::MonitorServices monitor_services(ProgramObjects& objects, MonitorWiringInputs inputs);

} // namespace velmora::app
