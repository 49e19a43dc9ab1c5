#include "app/component_wiring.h"

#include <QDateTime>

#include "renewal/ui/renouvellement_factories.h"

#include "app/print_wiring.h"

#include "core/threads.h"
#include "core/values.h"
#include "counter/hds/hds_patient_refs.h"
#include "counter/substitution/substitution_clipboard.h"
#include "otc/conseil_rating.h"
#include "platform/url_opener.h"
#include "ui/selection/selection_rating_rows.h"
#include "ui/hub/app_stylesheet.h"

namespace velmora::app {

namespace {

ui::SelectionServices selection_services(ProgramObjects& objects)
{
    // The ticket prints, the reports and the counts run on one-shot threads: they hold shares.
    const auto state = objects.running;
    const auto ticket = objects.share(*objects.print.counter_ticket);
    const auto reports = objects.share(*objects.main_reports);
    ui::SelectionServices services;
    services.printer_values = [state] { return state->printer(); };
    services.print_ticket = [ticket](const counter::CounterTicketContent& content, const std::string& print_state) {
        ticket->print_ticket_safe(content, print_state);
    };
    services.send_feedback = [reports](const counter::TicketFeedback& feedback) { reports->feedback(feedback); };
    services.send_comments = [reports](const nlohmann::json& ordonnance_id, const std::vector<nlohmann::json>& comments,
                                       bool printed) { reports->conseil_comments(ordonnance_id, comments, printed); };
    services.count_ticket_printed = [state] {
        const counter::RunCounters counts = state->count_ticket_printed();
        return ui::TicketRunCounts{.printed = counts.tickets_printed, .ignored = counts.tickets_ignored};
    };
    services.count_ticket_ignored = [state] {
        const counter::RunCounters counts = state->count_ticket_ignored();
        return ui::TicketRunCounts{.printed = counts.tickets_printed, .ignored = counts.tickets_ignored};
    };
    services.visit_marks = objects.visit_marks.get();
    const auto moovcare = objects.share(*objects.moovcare);
    services.est_moovcare = [moovcare](const nlohmann::json& eligibility) { return moovcare->est_moovcare(eligibility); };
    const auto config = objects.settings_store;
    services.open_printer_settings = [state, config, ticket](QWidget*) {
        run_printer_settings_dialog(state, *config, ticket);
    };
    services.install_rating_rows = ui::rating_rows_installer(objects.state.endpoints().base_api_url,
        otc::http_rating_post(objects.http), objects.state.identity().num_pharma);
    services.selection_defaults = [state] {
        const counter::SelectionDefaultsState defaults = state->selection_defaults();
        return ui::SelectionDefaults{.eligibilites = defaults.eligibilites,
                                     .conseils_gratuits = defaults.conseils_gratuits,
                                     .conseils_payants = defaults.conseils_payants};
    };
    return services;
}

} // namespace

counter::RenewalSwitch renewal_switch(ProgramObjects& objects)
{
    const std::shared_ptr<renewal::Comptoir> comptoir = objects.renouv_comptoir;
    const std::shared_ptr<renewal::EcouteDouchette> douchette = objects.share(*objects.renouv_douchette);
    return counter::RenewalSwitch{
        .set_actif = [comptoir](bool on) { comptoir->set_actif(on); },
        .ecoute_douchette = [douchette] { douchette->demarrer(); },
    };
}

std::shared_ptr<renewal::SuiviComptoir> renewal_follow_up(ProgramObjects& objects, std::shared_ptr<HubRelay> relay)
{
    return std::make_shared<renewal::SuiviComptoir>(renewal::SuiviOptions{
        .comptoir = objects.renouv_comptoir,
        .montrer = [relay = std::move(relay)](const std::string& ref, const renewal::CounterCard& carte) {
            relay->show_renouv_sac(ref, carte.to_json());
        },
        .aujourd_hui = [clock = objects.clock] {
            return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(clock->wall() * 1000.0)).date();
        },
        .starter = {},
    });
}

ui::UiControllerOptions hub_options(ProgramObjects& objects, QApplication* app)
{
    // The direct print and the prefetches run on one-shot threads: the services hold shares.
    const auto state = objects.running;
    const auto ticket = objects.share(*objects.print.counter_ticket);
    const auto stats = objects.share(*objects.usage_stats);
    const auto refusals = objects.share(*objects.hds_refusals);
    const auto store = objects.share(*objects.substitution_store);
    const auto journal = objects.share(*objects.journal);

    ui::UiControllerOptions options;
    options.app = app;
    options.display = &objects.state.display();
    options.stylesheet = [](double font_scale) { return ui::qt_stylesheet(font_scale); };

    ui::HubServices& services = options.services;
    services.visit_marks = objects.visit_marks.get();
    services.has_win32ui = objects.context.features.has_win32ui;
    services.ticket_printing_enabled = [state] { return state->ticket_printing_enabled(); };
    services.print_ticket_safe = [ticket](const counter::CounterTicketContent& content,
                                          const std::optional<std::string>& print_state) {
        return ticket->print_ticket_safe(content, print_state);
    };
    services.count_ticket_printed = [state] { state->count_ticket_printed(); };
    services.increment_stat = [stats](const nlohmann::json& items, std::string_view print_state) {
        stats->increment_stat(items, print_state);
    };
    services.record_refusal = [refusals](const std::optional<std::string>& patient_ref, const std::string& key,
                                         const nlohmann::json& block_days, bool refused, const std::string& source) {
        refusals->record_async(patient_ref, key, block_days, refused, source);
    };
    services.bilan_followup_block_days = [state] { return state->checkup().followup_block_days(); };
    services.substitution_display_ms = [store](const nlohmann::json& trigger) { return store->display_ms(trigger); };
    services.substitution_clipboard_enabled = [store](const nlohmann::json& trigger) {
        return store->clipboard_enabled(trigger);
    };
    services.substitution_copy_target = [](const nlohmann::json& trigger) {
        return counter::_substitution_copy_target(trigger);
    };
    // Through the application's own clipboard, whatever the optional text-clipboard probe found.
    services.copy_barcode_to_clipboard = [](const nlohmann::json& code) {
        return counter::_copy_barcode_to_clipboard(code);
    };
    services.journal_record = [journal](const nlohmann::json& trigger, std::string_view render) {
        journal->record(trigger, render);
    };
    services.url_opener = platform::make_url_opener();
    // The renewal bag card, built on the GUI thread at the main scale.
    services.bag_card = [comptoir = objects.renouv_comptoir, state](const QString& ref, const nlohmann::json& contenu) {
        return renewal::ouvrir_sac_carte(comptoir, ref, contenu,
                                         {.scale = [state](double v) { return state->display().s(v); },
                                          .minuterie = {},
                                          .starter = {}});
    };

    options.advice.base_api_url = objects.state.endpoints().base_api_url;
    const auto ticket_window = objects.share(*objects.ticket_window);
    options.advice.elig_dans_fenetre = [ticket_window] { return ticket_window->elig_dans_fenetre(); };
    options.advice.selection = selection_services(objects);
    return options;
}

counter::ScanSessionServices session_services(ProgramObjects& objects,
                                              std::shared_ptr<counter::ScanPromotions> promotions)
{
    // The basket-analysis thread calls these after its wait on the server, maybe after the program objects
    // were let go: every callable holds a share of them.
    const auto state = objects.running;
    const auto stats = objects.share(*objects.usage_stats);
    const auto telemetry = objects.share(*objects.telemetry);
    const auto store = objects.share(*objects.substitution_store);
    const auto suivi = objects.share(*objects.suivi);
    const auto vitale = objects.vitale ? objects.share(*objects.vitale)
                                       : std::shared_ptr<identity::vitale::IdentityService>();
    const auto operator_holder = objects.share(*objects.current_operator);
    const auto reports = objects.share(*objects.main_reports);

    const auto bon_grippe = objects.share(*objects.bon_grippe);
    const auto opioids = objects.share(*objects.opioids);

    const auto trevalix = objects.share(*objects.trevalix);
    const auto journal = objects.share(*objects.ecran_journal);

    counter::ScanSessionServices services;
    services.trevalix_observe = [trevalix](const std::string& cip, const std::optional<std::string>& nom) {
        trevalix->_trevalix_observe(cip, nom);
    };
    services.ecran_zevevidaz = [journal](const std::string& cip) { journal->_ecran_zevevidaz(cip); };
    services.note_vaccin_grippe = [bon_grippe](const std::optional<std::string>& nom) {
        if (nom) {
            bon_grippe->note_vaccin_grippe(*nom);
        }
    };
    const auto autre = objects.share(*objects.vaccin_autre);
    services.vaccin_autre_noter = [autre](const std::optional<std::string>& nom) {
        return nom && autre->noter(*nom);
    };
    services.is_opioid_cip = [opioids](const std::string& cip) { return opioids->is_opioid_cip(cip); };
    const auto opioide = objects.share(*objects.opioide_scanne);
    services.opioide_scanne_noter = [opioide](const std::string& nom) { return opioide->noter(nom); };
    if (promotions) {
        services.maybe_trigger_strips = [promotions](const std::string& cip, long long qty) {
            promotions->maybe_trigger_strips(cip, qty);
        };
        services.maybe_promote_opioid = [promotions](const std::string& cip) {
            promotions->maybe_promote_opioid(cip);
        };
        services.maybe_trigger_moovcare = [promotions](const std::string& cip) {
            promotions->maybe_trigger_moovcare(cip);
        };
    }
    services.substitution_check = [store](const std::string& cip) { return store->check(cip); };
    services.declencheur_autorise = [state](const nlohmann::json& trigger) {
        return state->switches().declencheur_autorise(core::string_or_empty(trigger, "category"));
    };
    services.increment_stat = [stats](const nlohmann::json& items) { stats->increment_stat(items); };
    services.mesure = [telemetry](const std::string& nom) { telemetry->mesure(nom); };
    if (vitale) {
        services.end_sale = [vitale] { vitale->end_sale(); };
    }
    services.ecran_controle = [journal](bool patient_present) { journal->_ecran_controle(patient_present); };
    services.trevalix_f7 = [trevalix] { trevalix->_trevalix_f7(); };
    services.patient_present = [suivi] { return suivi->present(); };
    services.passage = [suivi] { return suivi->passage(); };
    services.api_log_scanned_codes = [reports](const nlohmann::json& ordonnance_id,
                                               const std::vector<std::string>& codes) {
        std::vector<nlohmann::json> values(codes.begin(), codes.end());
        reports->log_scanned_codes(ordonnance_id, values);
    };
    const auto ticket_window = objects.share(*objects.ticket_window);
    services.elig_pour_fenetre = [ticket_window] { return nlohmann::json(ticket_window->elig_pour_fenetre()); };
    const auto marks = objects.share(*objects.visit_marks);
    const auto patient_state = objects.share(objects.patient_state);
    const auto recall = objects.share(*objects.recall);
    services.basket_passage_key = [marks, patient_state, recall] {
        return counter::basket_passage_key(*marks, *patient_state, *recall);
    };
    services.note_window_passage = [marks](const nlohmann::json& ordonnance_id,
                                           const std::optional<std::string>& visit_key) {
        marks->note_window_passage(ordonnance_id, visit_key);
    };
    services.get_current_operator = [operator_holder] { return operator_holder->get_current_operator(); };
    services.ecran_envoi = [journal](const std::vector<std::string>& batch, bool avec_patient) {
        journal->_ecran_envoi(batch, avec_patient);
    };
    services.deja_notifie = [suivi](std::optional<counter::PassageNumber> passage) {
        return suivi->deja_notifie(passage);
    };
    services.ordonnance = [suivi](std::optional<counter::PassageNumber> passage) { return suivi->ordonnance(passage); };
    services.noter_notification = [suivi](std::optional<counter::PassageNumber> passage,
                                          std::optional<std::string> ordonnance_id) {
        suivi->noter_notification(passage, std::move(ordonnance_id));
    };
    services.apply_eligibility_timeout = [state](const nlohmann::json& settings) {
        state->eligibility_timeout().apply(settings);
    };
    services.set_notif_display_seconds = [state](const nlohmann::json& seconds) {
        state->display().set_notif_display_seconds(seconds);
    };
    services.station = [state] {
        const counter::StationInfo& identity = state->identity();
        return counter::BasketStation{
            .identity = {.pharmacy_id = identity.pharmacy_id,
                         .num_pharma = identity.num_pharma,
                         .num_comptoir = state->num_comptoir()},
            .ordonnance_api_url = state->endpoints().ordonnance_api_url,
            .same_basket_purge_ttl = state->same_basket_purge_ttl(),
            .ticket_printing_enabled = state->ticket_printing_enabled(),
        };
    };
    services.count_basket_sent = [state] { state->count_basket_sent(); };
    services.analysis_idle_seconds = objects.state.analysis_idle_shared();
    services.clock = objects.clock;
    services.http = objects.http;
    return services;
}

} // namespace velmora::app
