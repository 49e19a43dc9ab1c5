#pragma once

// The assistant chat as the program builds it: the controller wired to the running state (station values, the
// printing switch and the counter number read at each use), the settings file (the tab's height), the main
// server's client, the counter ticket (the check-up QR), the GUI hub (re-showing corner cards) and the station
// settings dialog.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <spdlog/logger.h>

#include "core/http.h"
#include "counter/model/current_operator.h"
#include "counter/station/station_state.h"
#include "counter/ticket/counter_ticket.h"
#include "settings/config_util.h"
#include "chat/ui/ovela_controller.h"

namespace velmora::platform {
class UrlOpener;
}

namespace velmora::ui {

struct OvelaProgram {
    // Shared with the chat's one-shot threads, which read the station values after their wait on the server.
    std::shared_ptr<counter::StationState> state{};
    // Must outlive the controller (read and written on the GUI thread only).
    settings::ConfigStore* config = nullptr;
    // The GUI hub's re-show of its corner cards; empty: the bell menu re-shows nothing.
    CornerReshow reshow{};
    // The main server's client, with the workstation token's hook.
    std::shared_ptr<const core::HttpClient> http{};
    std::shared_ptr<const counter::CurrentOperatorHolder> current_operator{};
    // Prints the check-up QR ticket from a worker thread; null: the QR ticket never prints.
    std::shared_ptr<counter::CounterTicket> counter_ticket{};
    // The check-up link of the panels (CheckupQr::bilan_prevention_url); empty: no QR button.
    std::function<std::string()> bilan_prevention_url{};
    // The printer device context could be loaded at start.
    bool has_win32ui = false;
    // Opens "Réglages du poste" modally (GUI thread); empty: the gear does nothing.
    std::function<void()> open_poste_settings{};
    // The folder of the shipped files (the logo image).
    std::filesystem::path bundle_dir{};
    // Opens the web site and the sources' links. Null: the desktop opener.
    std::shared_ptr<platform::UrlOpener> url_opener{};
    std::shared_ptr<spdlog::logger> log{};
};

// The station values of the assistant's calls as the running state holds them now.
chat::OvelaStationValues ovela_station_values(const counter::StationState& state,
                                                 const counter::CurrentOperatorHolder* current_operator);

// The controller, its tab hidden until start().
std::unique_ptr<OvelaController> make_ovela_controller(const OvelaProgram& program);

} // namespace velmora::ui
