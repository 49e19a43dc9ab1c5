#include "app/print_wiring.h"

#include <QDialog>

#include "ui/printer/printer_calibration_dialog.h"
#include "ui/printer/printer_settings_dialog.h"

namespace velmora::app {

PrintWiring make_print_wiring(const PrintWiringInputs& inputs)
{
    PrintWiring wiring;
    const std::shared_ptr<counter::StationState> state = inputs.state;
    const auto slot = wiring.reconfig_bridge;
    ticket_printer::PrintServiceOptions options;
    options.reporter = counter::print_error_reporter(inputs.http, state->endpoints().base_api_url);
    options.reconfigure_cb = [slot] { return counter::request_printer_reconfiguration(*slot); };
    options.app_info = counter::print_service_app_info(state->identity().num_pharma, state->identity().pharmacy_id);
    wiring.print_service = std::make_shared<ticket_printer::PrintService>(
        [state] { return counter::printer_config(state->printer()); }, std::move(options));

    counter::CounterTicketSources sources;
    if (counter::CheckupQr* const qr = inputs.checkup_qr) {
        sources.url_qr_du_jour = [qr] { return qr->url_qr_du_jour(); };
        sources.etat_qr_bilan = [qr] { return qr->etat_qr_bilan(); };
        sources.age_dernier_poll_jours = [qr] { return qr->age_dernier_poll_jours(); };
        sources.url_qr_ticket = [qr](const std::string& url) { return qr->url_qr_ticket(url); };
    }
    if (counter::VisitMarks* const marks = inputs.visit_marks) {
        sources.bilan_qr_deja_propose = [marks] { return marks->bilan_qr_deja_propose(); };
        sources.mark_bilan_proposed = [marks] {
            marks->passage_mark(marks->current_passage(), {counter::bilan_passage_item()},
                                counter::PASSAGE_KIND_PROPOSED);
        };
    }
    if (counter::LastEligibilities* const recall = inputs.recall) {
        sources.eligibilities_for_basket = [recall] { return recall->recall_eligibilities(); };
    }
    if (counter::CheckupGate* const gate = inputs.checkup_gate) {
        sources.bilan_prevention_eligible_age = [gate] { return gate->bilan_prevention_eligible_age(); };
    }
    if (counter::UsageStats* const stats = inputs.usage_stats) {
        sources.increment_stat = [stats](const nlohmann::json& items, std::string_view print_state) {
            stats->increment_stat(items, print_state);
        };
    }
    if (counter::MoovCareGlue* const moovcare = inputs.moovcare) {
        sources.qr_moovcare = [moovcare](const std::vector<nlohmann::json>& eligibilities) {
            return moovcare->qr_moovcare(eligibilities);
        };
    }
    sources.printer_values = [state] { return state->printer(); };
    sources.ticket_branding = [state] { return state->ticket_branding(); };
    sources.count_ticket_printed = [state] { state->count_ticket_printed(); };
    wiring.counter_ticket = std::make_shared<counter::CounterTicket>(std::move(sources), wiring.print_service);
    return wiring;
}

ui::PrinterDialogServices printer_dialog_services(std::shared_ptr<counter::StationState> state,
                                                  std::shared_ptr<counter::CounterTicket> ticket)
{
    const std::shared_ptr<counter::StationState> running = state;
    ui::PrinterDialogServices services;
    services.print_test_ticket = [ticket](const std::string& printer, const std::string& backend, double scale) {
        return ticket->print_test_ticket(printer, backend, scale);
    };
    services.running_values = [running] { return running->printer(); };
    services.apply_running = [running](const ui::RunningPrinterUpdate& update) {
        counter::PrinterValues values = running->printer();
        values.printer_name = update.printer_name;
        values.ticket_printer_scale = update.ticket_printer_scale;
        if (update.ticket_left_offset_mm) {
            values.ticket_left_offset_mm = *update.ticket_left_offset_mm;
        }
        values.ticket_printing_enabled = update.ticket_printing_enabled;
        if (!update.print_backend.empty()) {
            values.print_backend = update.print_backend;
        }
        running->set_printer(values);
        if (update.ticket_printer_calibrated) {
            running->set_ticket_printer_calibrated(*update.ticket_printer_calibrated);
        }
    };
    services.font_scale = state->display().font_scale();
    return services;
}

bool run_printer_settings_dialog(std::shared_ptr<counter::StationState> state, settings::ConfigStore& config,
                                 std::shared_ptr<counter::CounterTicket> ticket)
{
    const counter::PrinterValues printer = state->printer();
    ui::PrinterSettingsDialog dialog(config, printer.printer_name, printer.ticket_printer_scale,
                                     printer_dialog_services(std::move(state), std::move(ticket)));
    return dialog.exec() == QDialog::Accepted;
}

bool run_calibration_dialog(std::shared_ptr<counter::StationState> state, settings::ConfigStore& config,
                            std::shared_ptr<counter::CounterTicket> ticket)
{
    const counter::PrinterValues printer = state->printer();
    ui::PrinterCalibrationDialog dialog(config, printer.printer_name, printer.ticket_printer_scale,
                                        printer_dialog_services(std::move(state), std::move(ticket)));
    return dialog.exec() == QDialog::Accepted;
}

bool calibration_needed(bool ticket_printing_enabled, bool ticket_printer_calibrated, bool has_win32ui)
{
    return ticket_printing_enabled && !ticket_printer_calibrated && has_win32ui;
}

} // namespace velmora::app
