#pragma once

// The advice assistant as the program builds it: the controller wired to the running state (station values,
// switches, branding and printing read at each use), the settings file (the tab's height), the main server's
// client and the print service.

#include <functional>
#include <memory>

#include <spdlog/logger.h>

#include "core/http.h"
#include "counter/model/current_operator.h"
#include "counter/station/station_state.h"
#include "settings/config_util.h"
#include "ticket_printer/service.h"
#include "chat/ui/conseil_controller.h"

class QWidget;

namespace velmora::ui {

struct ConseilProgram {
    // Shared with the chat's one-shot threads, which read the station values after their wait on the server.
    std::shared_ptr<counter::StationState> state{};
    // Must outlive the controller (read and written on the GUI thread only).
    settings::ConfigStore* config = nullptr;
    std::shared_ptr<const core::HttpClient> http{};
    std::shared_ptr<const counter::CurrentOperatorHolder> current_operator{};
    // Shared with the customer-ticket print thread; null: no customer ticket prints.
    std::shared_ptr<ticket_printer::PrintService> print_service{};
    // The printer device context could be loaded at start.
    bool has_win32ui = false;
    // The interview tab when visible, else the assistant's; may answer null.
    std::function<QWidget*()> neighbor_handle_getter{};
    // The interview dispatcher's opening of a point-of-care test panel; may be empty.
    otc::OuvrirTrod ouvrir_trod{};
    std::shared_ptr<spdlog::logger> log{};
};

// The station values of the advice calls as the running state holds them now.
chat::ConseilStationValues conseil_station_values(const counter::StationState& state,
                                                     const counter::CurrentOperatorHolder* current_operator);

// The controller, its tab hidden until start().
std::unique_ptr<ConseilController> make_conseil_controller(const ConseilProgram& program);

} // namespace velmora::ui
