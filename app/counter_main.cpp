#include "app/counter_main.h"

#include <QFileInfo>

#include "app/component_wiring.h"
#include "app/install_report_inputs.h"
#include "app/monitor_wiring.h"
#include "app/print_wiring.h"
#include "app/quit_budget.h"
#include "app/shutdown.h"
#include "core/text_cap.h"
#include "core/utf8_path.h"
#include "core/values.h"
#include "counter/logwatch/scan_log_location.h"
#include "counter/panel/panel_ocr.h"
#include "counter/station/announce.h"
#include "counter/station/printer_inventory.h"
#include "counter/station/station_payloads.h"
#include "counter/substitution/substitution_events_loop.h"
#include "counter/substitution/substitution_threads.h"
#include "entretien/documents_folders.h"
#include "identity/tesseract_ocr.h"
#include "infra/runtime_diag.h"
#include "platform/facilities.h"
#include "rarazuvuv/lecture_ecran_wp.h"
#include "rarazuvuv/pharmaml_telecom_loop.h"
#include "ui/hub/app_stylesheet.h"
#include "ui/poste/open_poste_settings.h"

namespace velmora::app {

std::vector<std::string> integration_log_candidates()
{
    std::vector<std::string> candidates;
    for (const char drive : INTEGRATION_LOG_DRIVES) {
        // Built in place: gcc's optimiser misreads the move of a concatenated temporary as an overrun.
        candidates.emplace_back(1, drive).append(":\\WPHARMA\\integration.log");
    }
    return candidates;
}

std::optional<IntegrationLogLocation> find_integration_log(
    const std::function<std::optional<std::filesystem::path>(std::string_view windows_path)>& resolve)
{
    for (const std::string& candidate : integration_log_candidates()) {
        const auto local = resolve(candidate);
        std::error_code error;
        if (local && std::filesystem::exists(*local, error)) {
            return IntegrationLogLocation{.windows_path = candidate, .local_path = *local};
        }
    }
    return std::nullopt;
}

std::string windows_folder_of(std::string_view windows_path)
{
    const auto cut = windows_path.find_last_of("\\/");
    return cut == std::string_view::npos ? std::string() : std::string(windows_path.substr(0, cut));
}

std::unique_ptr<rarazuvuv::RarAzuvuvF7TriggerThread> f7_detector(std::shared_ptr<counter::ScanSession> session,
                                                                 rarazuvuv::F7WatcherOptions options)
{
    return std::make_unique<rarazuvuv::RarAzuvuvF7TriggerThread>(
        [session = std::move(session)](std::string_view reason, const rarazuvuv::F7TriggerMeta& meta) {
            return session->force_send(reason, rarazuvuv::to_json(meta));
        },
        std::move(options));
}

std::unique_ptr<counter::ZevevIdazThread> scan_log_thread(std::filesystem::path log,
                                                          std::shared_ptr<counter::ScanSession> session,
                                                          counter::ZevevIdazThreadOptions options)
{
    return std::make_unique<counter::ZevevIdazThread>(
        std::move(log),
        [session = std::move(session)](const std::string& cip, const std::string& nom, long long qty) {
            session->add_product(cip, nom, qty);
        },
        std::move(options));
}

CounterMain::CounterMain(ProgramObjects& objects, CounterApplication& app, CounterMainHooks hooks)
    : objects_(objects),
      app_(app),
      hooks_(std::move(hooks)),
      log_(*objects.context.log),
      block_targets_{.state = objects.state,
                     .moovcare = *objects.moovcare,
                     .tls = objects.tls.get(),
                     .renewal = renewal_switch(objects),
                     .noter_poll_reussi = [qr = objects.checkup_qr.get()](const nlohmann::ordered_json& block) {
                         qr->noter_poll_reussi(block);
                     }}
{
    // RarAzuvuv's two logs are located once, at start; the scan log's path stays even before the file exists.
    const counter::ZevevidazLocation location = counter::discover_zevevidaz_path(
        objects_.state.identity().wpharma_dir, counter::current_windows_path_resolver());
    zevevidaz_windows_path_ = location.windows_path;
    zevevidaz_local_path_ = location.local_path;
    integration_log_ = find_integration_log([](std::string_view windows_path) {
        return platform::map_windows_path(windows_path);
    });
}

CounterMain::~CounterMain()
{
    // The loops that reach the hub directly end first, whatever the shutdown did; the other workers only hold
    // the relay. The hub and the widgets then die here, on the GUI thread.
    for (const auto* loop : {&poll_loop_, &inventory_loop_, &stats_loop_}) {
        if (*loop) {
            (*loop)->stop();
        }
    }
    if (relay_) {
        relay_->detach();
    }
    if (settings_relay_) {
        settings_relay_->detach();
    }
    panels_.handle_keepalive.reset();
    panels_.trevalix.controller.reset();
    panels_.conseil.controller.reset();
    panels_.entretien.controller.reset();
    panels_.ovela.controller.reset();
    ui_.reset();
    core::set_default_thread_reporter({});
}

core::ThreadOptions CounterMain::thread_options() const
{
    return counter::crash_thread_options(objects_.crash_reporter, objects_.context.log);
}

void CounterMain::apply_settings_block(const nlohmann::json& block, counter::SettingsBlockSignals* signals)
{
    counter::apply_settings_notification(block, block_targets_, signals);
    // The screen journal follows the served switch `lecture_ecran_enabled`, as the reading thread does.
    objects_.ecran_journal->set_actif(objects_.state.lecture_ecran_actif());
}

int CounterMain::run()
{
    log_banner_and_diagnostics();
    // A document write cut short by a kill left its temporary file; no document is being written yet.
    if (const std::size_t removed = entretien::remove_documents_leftovers(); removed > 0) {
        log_.info("[DOCUMENTS] {} document(s) inachevé(s) d'une session précédente supprimé(s)", removed);
    }
    // Crash reporting: the terminate handler and the barrier of every main-thread callback.
    counter::install_terminate_handler(objects_.crash_reporter);
    core::set_default_thread_reporter(thread_options().reporter);
    app_.set_crash_reporter(objects_.crash_reporter);
    start_first_threads();
    prepare_application();

    const counter::PrinterValues printer = objects_.state.printer();
    if (calibration_needed(printer.ticket_printing_enabled, objects_.state.ticket_printer_calibrated(),
                           objects_.context.features.has_win32ui)) {
        const bool accepted = hooks_.run_calibration
            ? hooks_.run_calibration()
            : run_calibration_dialog(objects_.running, objects_.config, objects_.share(*objects_.print.counter_ticket));
        if (!accepted) {
            return 0;
        }
    }

    start_hub_and_session();
    start_product_resolver();
    start_substitution_rules();
    start_monitors();
    start_screen_reading();
    counter::PosteGlue* const poste = objects_.poste.get();
    build_side_panels(panels_, hooks_.side_panels, objects_.state, *ui_, objects_.config, log_,
                      SidePanelTools{.open_poste_settings = [poste] { ui::poste::_open_poste_settings(*poste); }});
    start_periodic_loops();
    start_scan_log();
    start_integration_log();
    log_summary();

    const int status = QApplication::exec();
    return shut_down(status);
}

void CounterMain::log_banner_and_diagnostics()
{
    const std::string rule(50, '=');
    log_.info("{}", rule);
    log_.info("{}", BANNER_LINE);
    log_.info("{}", rule);
    try {
        const ProgramContext& context = objects_.context;
        // The engine the monitor will start: the one the engine search finds (shipped, TESSERACT_CMD, PATH, ...),
        // and the shipped place when the search finds none, so that a missing engine still shows.
        const identity::EngineSearchInputs engine_search = identity::current_engine_search_inputs();
        const std::filesystem::path engine = identity::find_tesseract_executable(engine_search)
                                                 .value_or(context.bundle_dir / "tesseract" / "tesseract.exe");
        infra::log_startup_diagnostics(objects_.context.log, infra::StartupDiagnosticsInputs{
            .app_name = "WP",
            .module_file = context.executable,
            .data_paths = {
                {"produits_reduits.db", counter::product_db_path(context.bundle_dir)},
                {"opioid_palier2_cips.json", context.bundle_dir / "opioid_palier2_cips.json"},
                {"tesseract.exe", engine},
            },
            .facts = infra::current_runtime_facts(),
        });
        const auto diagnostics = identity::diagnostics(engine_search);
        log_.info("[DIAG WP] tesseract: {}", core::py_value_text(diagnostics.to_json()));
    } catch (...) {
        log_.warn("[DIAG WP] diagnostics indisponibles: {}",
                  core::capped_for_log(core::exception_text(std::current_exception())));
    }
}

void CounterMain::start_first_threads()
{
    // Health-data records queued by earlier runs.
    objects_.hds->start_drain();

    // The start-up announcement; its settings block applies before anything below reads the switches.
    const auto uploader = objects_.log_uploader;
    startup_ok_ = counter::announce_startup(*objects_.http, counter::AnnounceOptions{
        .base_url = objects_.state.endpoints().base_api_url,
        .station = [this] { return objects_.station_facts(); },
        .apply_settings = [this](const nlohmann::json& block) { apply_settings_block(block, nullptr); },
        .upload_local_log = [uploader] { uploader->upload_local_log(); },
        .upload_updater_log = [uploader] { uploader->upload_updater_log(); },
    });

    core::BackgroundLoopOptions stats = counter::flush_loop_options(*objects_.stats_timer);
    stats.reporter = thread_options().reporter;
    stats_loop_ = std::make_unique<core::BackgroundLoop>(std::move(stats), *objects_.clock);
    stats_loop_->start();

    counter::StationState* const state = &objects_.state;
    const auto token = objects_.device_token.get();
    const auto& cfg = objects_.state.cfg();
    const auto& override_dir = core::member_or_null(cfg, "pharmaml_telecom_dir");
    pharmaml_thread_ = rarazuvuv::start_pharmaml_telecom(rarazuvuv::PharmaMLThreadOptions{
        .base = objects_.state.endpoints().base_api_url,
        .pharmacy = objects_.state.identity().num_pharma,
        .get_counter = [state]() -> nlohmann::json { return state->num_comptoir(); },
        .get_root = [state]() -> std::optional<std::string> {
            const auto& dir = core::member_or_null(state->cfg(), "wpharma_dir");
            return dir.is_string() ? std::optional<std::string>(dir.get<std::string>()) : std::nullopt;
        },
        .override = override_dir.is_string() ? std::optional<std::string>(override_dir.get<std::string>())
                                             : std::nullopt,
        .logger = objects_.context.log,
        .hooks = {
            .auth_headers = [token] { return token->auth_headers({}, false); },
            .handle_token_status = [token](const std::string& status) { token->handle_token_status(status); },
            .http = objects_.http,
        },
    });

    substitution_events_thread_ = counter::start_substitution_events_loop(objects_.journal);
}

void CounterMain::prepare_application()
{
    QApplication::setQuitOnLastWindowClosed(false);
    counter::StatsFlushTimer* const stats = objects_.stats_timer.get();
    const auto journal = objects_.journal;
    // The quit-time sends' budget follows the kind of the quit: at a session's end Qt emits aboutToQuit inside its
    // own windows' WM_ENDSESSION, which must be answered within Windows' few seconds.
    const auto kind = [quit_kind = hooks_.quit_kind] { return quit_kind ? quit_kind() : platform::QuitKind::ordinary; };
    // The statistics go within their own few seconds, cutting short a scheduled flush under way.
    QObject::connect(&app_, &QCoreApplication::aboutToQuit, &app_, [stats, kind, log = objects_.context.log] {
        const platform::QuitKind seen = kind();
        const QuitBudget quit = quit_budget(seen);
        if (seen == platform::QuitKind::session_end) {
            log->info("[SHUTDOWN] Fin de session : envois limit\u00e9s \u00e0 {:.2f} s",
                      quit.statistics_seconds + quit.substitution_events_seconds);
        }
        stats->flush_at_quit(quit.statistics_seconds);
    });
    // The quit flush takes over from the check thread: a scheduled flush under way stops, its upload cut short,
    // and leaves the waiting events to the quit flush and its budget (30 s, less at a session's end).
    QObject::connect(&app_, &QCoreApplication::aboutToQuit, &app_,
                     [journal, kind, check = substitution_events_thread_.get_stop_source()]() mutable {
                         check.request_stop();
                         counter::flush_substitution_events_on_quit(*journal,
                                                                    quit_budget(kind()).substitution_events_seconds);
                     });
    app_.setStyleSheet(ui::qt_stylesheet(objects_.state.display().font_scale()));

    // The slot the bridge goes into belongs to the program objects: the bridge holds them weakly, and its
    // dialog's test prints, which run on one-shot threads, take a share.
    const std::weak_ptr<ProgramObjects> program = objects_.weak_from_this();
    bridge_ = counter::make_printer_reconfig_bridge([program] {
        const std::shared_ptr<ProgramObjects> objects = program.lock();
        return objects
            && run_printer_settings_dialog(objects->running, objects->config,
                                           objects->share(*objects->print.counter_ticket));
    });
    objects_.print.reconfig_bridge->install(bridge_);

}

void CounterMain::start_hub_and_session()
{
    ui_ = std::make_unique<ui::UiController>(hub_options(objects_, &app_));
    relay_ = std::make_shared<HubRelay>(*ui_);
    const auto promotions = std::make_shared<counter::ScanPromotions>(counter::ScanPromotionsDeps{
        .patient_state = objects_.patient_state,
        .recall = *objects_.recall,
        .opioids = *objects_.opioids,
        .test_strips = *objects_.test_strips,
        .visit_marks = *objects_.visit_marks,
        .usage_stats = *objects_.usage_stats,
        .moovcare = *objects_.moovcare,
        .hub = *relay_,
        .num_pharma = objects_.state.identity().num_pharma,
        .log = objects_.context.log,
    });
    session_ = std::make_shared<counter::ScanSession>(relay_, session_services(objects_, promotions));
    ui_->set_session(session_);
}

void CounterMain::start_product_resolver()
{
    resolver_ = counter::_create_product_resolver(
        counter::ProductResolverStartup{
            .num_pharma = objects_.state.identity().num_pharma,
            .bundle_dir = objects_.context.bundle_dir,
            .api_token = objects_.context.environment
                ? objects_.context.environment(ELIGIBILITY_TOKEN_ENV).value_or(std::string())
                : std::string(),
        },
        objects_.state.eligibility_server(), *objects_.eligibility_client, objects_.resolver_slot);
    const nlohmann::ordered_json stats = resolver_->stats_payload();
    embedded_rows_ = 0;
    if (stats.contains("embedded_db") && stats.at("embedded_db").is_object()) {
        embedded_rows_ = core::to_int_or(core::member_or_null(stats.at("embedded_db"), "rows"), 0);
    }

    // The inputs are taken here, on the GUI thread, which alone may read the screens.
    objects_.install_reporter->start_first_run_report(
        install_report_inputs(objects_,
                              counter::ZevevidazLocation{.windows_path = zevevidaz_windows_path_,
                                                         .local_path = zevevidaz_local_path_},
                              integration_log_ ? std::optional<std::string>(integration_log_->windows_path)
                                               : std::nullopt),
        embedded_rows_, startup_ok_);
}

void CounterMain::start_substitution_rules()
{
    objects_.substitution_store->load_cache();
    substitution_sync_ = counter::start_substitution_sync(objects_.substitution_store, thread_options());
    substitution_poll_ = counter::start_substitution_poll(objects_.substitution_store, thread_options());
}

void CounterMain::start_renewal_follow_up()
{
    objects_.renouv_suivi->poser(renewal_follow_up(objects_, relay_));
}

void CounterMain::start_monitors()
{
    if (objects_.vitale) {
        objects_.vitale->start();
    }

    const platform::Facilities facilities = platform::make_facilities();
    const auto bridge = objects_.context.ocr_bridge;
    counter::BillingWindowFacilities capture_facilities{
        .windows = objects_.context.features.has_win32gui ? facilities.windows : nullptr,
        .screen = facilities.screen,
    };
    if (objects_.context.features.has_ocr && bridge) {
        capture_facilities.ocr = std::make_shared<const counter::PanelOcr>(
            counter::tesseract_runner({.engine_command = [bridge] { return bridge->command(); }}), objects_.clock);
    }
    capture_ = std::make_shared<const counter::BillingWindowCapture>(std::move(capture_facilities));
    patient_monitor_ = std::make_unique<counter::PatientMonitorThread>(
        monitor_services(objects_, MonitorWiringInputs{
                                       .hub = relay_,
                                       .session = session_,
                                       .capture = capture_,
                                       .windows = objects_.context.features.has_win32gui ? facilities.windows : nullptr,
                                   }),
        counter::MonitorModel{.patient_state = objects_.patient_state,
                              .recall = *objects_.recall,
                              .visits = *objects_.visit_marks,
                              .checkup = *objects_.checkup_gate},
        counter::PatientMonitorOptions{.has_ocr = objects_.context.features.has_ocr,
                                       .has_win32gui = objects_.context.features.has_win32gui,
                                       .windows_stand_in = std::string(facilities.windows_kind),
                                       .clock = objects_.clock});
    patient_monitor_->start();
    start_renewal_follow_up();

    f7_monitor_ = f7_detector(session_,
                              rarazuvuv::F7WatcherOptions {
                                  .find = rarazuvuv::trigger_window_search(facilities.windows, facilities.processes),
                              });
    f7_monitor_->start();
}

void CounterMain::start_screen_reading()
{
    if (!rarazuvuv::env_autorise()) {
        return;
    }
    counter::Telemetry* const telemetry = objects_.telemetry.get();
    const auto journal = rarazuvuv::journal_ecran(objects_.context.log);
    ecran_ = objects_.ecran_journal->ecran();
    if (!ecran_) {
        return;
    }
    counter::StationState* const state = &objects_.state;
    rarazuvuv::LectureEcranOptions options;
    options.suivi = rarazuvuv::feed_of(ecran_);
    options.actif = [state] { return state->lecture_ecran_actif(); };
    options.compteur = [telemetry](const std::string& nom, std::int64_t n) { telemetry->mesure(nom, n); };
    options.journal = journal;
    options.clock = objects_.clock;
    lecture_ecran_ = std::make_unique<rarazuvuv::LectureEcranThread>(
        std::make_shared<rarazuvuv::LectureEcran>(std::move(options)));
    lecture_ecran_->start();
}

void CounterMain::start_periodic_loops()
{
    inventory_loop_ = counter::start_printer_inventory(objects_.printer_inventory, *objects_.clock);

    counter::StationState* const state = &objects_.state;
    const auto inventory = objects_.printer_inventory;
    const auto uploader = objects_.log_uploader;
    counter::CheckupQr* const qr = objects_.checkup_qr.get();
    counter::ProductResolverSlot* const slot = &objects_.resolver_slot;
    settings_relay_ = std::make_shared<SettingsSignalsRelay>(*ui_);
    const std::shared_ptr<counter::SettingsBlockSignals> signals = settings_relay_;
    settings_poll_ = std::make_shared<counter::SettingsPoll>(objects_.http, *objects_.clock, counter::SettingsPollOptions{
        .base_url = objects_.state.endpoints().base_api_url,
        .station = [this] { return objects_.station_facts(); },
        .lan_servers = [state] { return counter::lan_servers_payload_of(*state); },
        .printing = [state, inventory] { return counter::printing_payload_of(*state, *inventory); },
        .product_resolution = [slot] { return counter::_product_resolution_payload(*slot); },
        .bilan_qr_stale_days = [qr] { return qr->qr_bilan_jours_perimes(); },
        .surveiller_qr_bilan = [qr] { qr->surveiller_qr_bilan(); },
        .apply_settings = [this, signals](const nlohmann::json& block) { apply_settings_block(block, signals.get()); },
        .upload_local_log = [uploader] { uploader->upload_local_log(); },
        .upload_updater_log = [uploader] { uploader->upload_updater_log(); },
    });
    poll_loop_ = counter::start_settings_poll(settings_poll_, *objects_.clock);
}

void CounterMain::start_scan_log()
{
    le_thread_ = scan_log_thread(zevevidaz_local_path_, session_,
                                 counter::ZevevIdazThreadOptions {.resolver = counter::scan_log_resolver(resolver_)});
    le_thread_->start();

    // The log's folder on this machine; a drive that is not mapped has none.
    const auto folder = platform::map_windows_path(windows_folder_of(zevevidaz_windows_path_));
    std::error_code error;
    if (!objects_.context.features.has_watchdog || !folder || !std::filesystem::is_directory(*folder, error)) {
        return;
    }
    try {
        auto handler = std::make_shared<counter::ZevevIdazWatchdogHandler>(*le_thread_);
        observer_ = platform::make_folder_watcher();
        observer_->schedule(handler, *folder);
        observer_->start();
        log_.info("[ZEVEVIDAZ] Watchdog active on {}", windows_folder_of(zevevidaz_windows_path_));
    } catch (...) {
        log_.debug("[ZEVEVIDAZ] Watchdog failed: {}",
                   core::capped_for_log(core::exception_text(std::current_exception())));
    }
}

void CounterMain::start_integration_log()
{
    if (!integration_log_) {
        log_.info("[OPERATOR] integration.log not found, operator tracking disabled");
        return;
    }
    objects_.current_operator->init_operator_from_log(integration_log_->local_path);
    op_watcher_ = std::make_unique<counter::IntegrationLogWatcher>(integration_log_->local_path,
                                                                   objects_.current_operator);
    op_watcher_->start();
    if (objects_.context.features.has_watchdog) {
        try {
            auto handler = std::make_shared<counter::IntegrationLogWatchdogHandler>(*op_watcher_);
            op_observer_ = platform::make_folder_watcher();
            std::error_code error;
            op_observer_->schedule(handler, std::filesystem::absolute(integration_log_->local_path, error).parent_path());
            op_observer_->start();
            log_.info("[OPERATOR] Watchdog active on {}", windows_folder_of(integration_log_->windows_path));
        } catch (...) {
            log_.debug("[OPERATOR] Watchdog failed: {}",
                       core::capped_for_log(core::exception_text(std::current_exception())));
        }
    }
    const counter::CurrentOperator current = objects_.current_operator->get_current_operator();
    log_.info("[OPERATOR] integration.log: {} | initial operator: code={} wpl={}", integration_log_->windows_path,
              core::capped_for_log(core::py_optional_value_text(current.code)),
              core::capped_for_log(core::py_optional_value_text(current.wpl_id)));
}

void CounterMain::log_summary()
{
    const counter::StationState& state = objects_.state;
    std::error_code error;
    const bool zevevidaz_exists = std::filesystem::exists(zevevidaz_local_path_, error);
    const nlohmann::ordered_json stats = resolver_->stats_payload();
    nlohmann::ordered_json map_present = nullptr;
    if (stats.contains("map") && stats.at("map").is_object() && stats.at("map").contains("present")) {
        map_present = stats.at("map").at("present");
    }
    log_.info("Pharmacy: {} | Comptoir: {}", state.identity().pharmacy_id, state.num_comptoir());
    log_.info("Zevevidaz: {} (exists={})", zevevidaz_windows_path_, core::py_bool(zevevidaz_exists));
    log_.info("Product resolver: embarqu\u00e9={} lignes | map locale pr\u00e9sente={}", embedded_rows_,
              core::py_value_text(map_present));
    log_.info("Idle timeout: {:.1f}s", objects_.state.analysis_idle().get());
    log_.info("Log: {}", core::utf8_of_path(objects_.context.log_file));
    log_.info("Running...\n");
}

void CounterMain::stop_server_work()
{
    resolver_->stop();
    objects_.hds->stop();
    substitution_sync_.request_stop();
    substitution_poll_.request_stop();
    pharmaml_thread_.request_stop();
}

int CounterMain::shut_down(int exit_status)
{
    // What waits on a server is told first, so that none of it holds the quit: each request under way is cut
    // short, and what it did not fetch is fetched at the next start. The threads are joined as their owners go.
    stop_server_work();
    counter::StationState* const state = &objects_.state;
    ShutdownSteps steps;
    if (objects_.vitale) {
        steps.vitale = [this] { objects_.vitale->stop(); };
    }
    steps.patient_monitor = [this] { patient_monitor_->stop(); };
    steps.f7_monitor = [this] { f7_monitor_->stop(); };
    if (panels_.trevalix.controller) {
        steps.trevalix = [this] { panels_.trevalix.controller.reset(); };
    }
    if (panels_.ovela.controller) {
        steps.ovela = [this] { panels_.ovela.controller->hide(); };
    }
    steps.le_thread = [this] { le_thread_->stop(); };
    steps.observer = observer_.get();
    if (op_watcher_) {
        steps.op_watcher = [this] { op_watcher_->stop(); };
    }
    steps.op_observer = op_observer_.get();
    steps.final_stats = [state] { return core::py_value_text(counter::to_json(state->counters())); };
    if (run_shutdown(steps, log_)) {
        return 1;
    }
    // The loops this program owns end here rather than running into objects that are going away.
    poll_loop_->stop();
    inventory_loop_->stop();
    stats_loop_->stop();
    return exit_status;
}

} // namespace velmora::app
