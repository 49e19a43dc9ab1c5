#include "chat/ui/conseil_factory.h"

#include "chat/conseil_calls.h"

namespace velmora::ui {

chat::ConseilStationValues conseil_station_values(const counter::StationState& state,
                                                     const counter::CurrentOperatorHolder* current_operator)
{
    chat::ConseilStationValues values;
    values.num_pharma = state.identity().num_pharma;
    values.num_comptoir = state.num_comptoir();
    values.pharmacy_id = state.identity().pharmacy_id;
    values.operator_code = current_operator == nullptr ? std::nullopt : current_operator->operateur_pour_envoi();
    return values;
}

std::unique_ptr<ConseilController> make_conseil_controller(const ConseilProgram& program)
{
    const std::shared_ptr<counter::StationState> state = program.state;
    const counter::Endpoints& endpoints = state->endpoints();

    ConseilControllerServices services;
    services.scale = [state](double v) { return state->display().s(v); };
    services.calls.http = program.http;
    services.calls.urls = chat::ConseilUrls{
        .ask = endpoints.para_assistant_ask_api_url,
        .feedback = endpoints.para_assistant_feedback_api_url,
        .ticket_printed = endpoints.para_assistant_ticket_printed_api_url,
        .catalogue = endpoints.consultation_otc_catalogue_api_url,
        .fiche = endpoints.consultation_otc_fiche_api_url,
    };
    services.calls.station = [state, op = program.current_operator] {
        return conseil_station_values(*state, op.get());
    };
    services.calls.log = program.log;
    services.consultation_otc_enabled = [state] { return state->consultation_otc_enabled(); };
    services.impression_possible = [state, has_win32ui = program.has_win32ui] {
        return chat::conseil_impression_possible(has_win32ui, state->ticket_printing_enabled());
    };
    services.ticket_branding = [state] { return state->ticket_branding(); };
    if (program.print_service) {
        services.print_ticket = [service = program.print_service](const ticket_printer::Ticket& ticket) {
            return service->print_ticket(ticket);
        };
    }
    services.neighbor_handle_getter = program.neighbor_handle_getter;
    services.ouvrir_trod = program.ouvrir_trod;
    if (program.config != nullptr) {
        services.load_handle_y = [config = program.config] { return config->load_conseil_handle_y(); };
        services.save_handle_y = [config = program.config](int y) { config->save_conseil_handle_y(y); };
    }
    services.log = program.log;
    return std::make_unique<ConseilController>(std::move(services));
}

} // namespace velmora::ui
