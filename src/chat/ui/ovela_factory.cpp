#include "chat/ui/ovela_factory.h"

#include "platform/url_opener.h"

namespace velmora::ui {

chat::OvelaStationValues ovela_station_values(const counter::StationState& state,
                                                 const counter::CurrentOperatorHolder* current_operator)
{
    chat::OvelaStationValues values;
    values.num_pharma = state.identity().num_pharma;
    values.num_comptoir = state.num_comptoir();
    values.pharmacy_id = state.identity().pharmacy_id;
    values.operator_code = current_operator != nullptr ? current_operator->operateur_pour_envoi() : std::nullopt;
    return values;
}

std::unique_ptr<OvelaController> make_ovela_controller(const OvelaProgram& program)
{
    const std::shared_ptr<counter::StationState> state = program.state;
    settings::ConfigStore* const config = program.config;
    const auto scale = [state](double size) { return state->display().s(size); };

    OvelaServices services;
    const counter::Endpoints& endpoints = state->endpoints();
    services.calls = chat::OvelaCalls{
        .http = program.http,
        .ask_url = endpoints.ovela_ask_api_url,
        .feedback_url = endpoints.ovela_feedback_api_url,
        .station = [state, op = program.current_operator] { return ovela_station_values(*state, op.get()); },
        .log = program.log,
    };
    services.bilan_prevention_url = program.bilan_prevention_url;
    services.printing_possible = [state, has_win32ui = program.has_win32ui] {
        return has_win32ui && state->ticket_printing_enabled();
    };
    if (program.counter_ticket) {
        services.print_bilan_qr_ticket = [ticket = program.counter_ticket] { return ticket->print_bilan_qr_ticket(); };
    }
    services.num_comptoir = [state]() -> std::optional<long long> { return state->num_comptoir(); };
    services.open_poste_settings = program.open_poste_settings;
    services.reshow = program.reshow;
    services.handle = EdgeHandleServices{
        .scale = scale,
        .load_y = [config] { return config->load_ovela_handle_y(); },
        .save_y = [config](int y) { config->save_ovela_handle_y(y); },
        .available_area = {},
    };
    services.panel = OvelaPanelServices{
        .scale = scale,
        .timers = {},
        .bundle_dir = program.bundle_dir,
        .site_url = endpoints.velmora_site_url,
        .url_opener = program.url_opener ? program.url_opener : platform::make_url_opener(),
        .available_area = {},
        .log = program.log,
    };
    services.log = program.log;
    return std::make_unique<OvelaController>(std::move(services));
}

} // namespace velmora::ui
