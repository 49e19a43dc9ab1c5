#include "app/process_start.h"

#include <cstdlib>
#include <iostream>

#include <QCoreApplication>
#include <QStringList>

#include "app/chat_side_panels.h"
#include "app/counter_application.h"
#include "app/counter_main.h"
#include "app/entretien_side_panel.h"
#include "app/install_report_inputs.h"
#include "app/optional_features.h"
#include "app/program_objects.h"
#include "app/server_endpoints.h"
#include "app/sim_window_driver.h"
#include "app/start_failure.h"
#include "app/station_start.h"
#include "app/trevalix_side_panel.h"
#include "core/exception_barrier.h"
#include "core/thread_sanitizer.h"
#include "core/utf8_path.h"
#include "counter/monitor/patient_monitor_thread.h"
#include "counter/process/app_log.h"
#include "counter/process/earlier_temporaries.h"
#include "counter/process/single_instance.h"
#include "identity/vitale/worker.h"
#include "platform/child_process.h"
#include "platform/folders.h"
#include "platform/program_arguments.h"
#include "platform/qt/quit_request.h"
#include "settings/load_config.h"
#include "ui/first_run/first_run_wizard.h"
#include "ui/shell/qt_french.h"

namespace velmora::app {

std::filesystem::path bundle_dir_for(const std::filesystem::path& executable,
                                     const platform::EnvironmentLookup& environment)
{
    if (environment) {
        if (const auto value = environment(BUNDLE_DIR_ENV); value && !value->empty()) {
            return core::path_from_utf8(*value);
        }
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(executable, error);
    return (error ? executable : absolute).parent_path();
}

int run_card_worker()
{
    return identity::vitale::run_vitale_worker(std::cout);
}

namespace {

// The program's own name as its command line gives it (argv[0] is in the ANSI code page on Windows).
std::filesystem::path own_executable(int argc, const char* const* argv)
{
    const std::vector<std::string> arguments = platform::program_arguments(argc, argv);
    const std::filesystem::path given = core::path_from_utf8(arguments.empty() ? "velmora_wp" : arguments.front());
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(given, error);
    return error ? given : absolute;
}

// The folder of the running executable, the one the Qt application would give once it exists.
std::filesystem::path executable_folder(const std::filesystem::path& fallback)
{
    const std::string running = platform::current_executable_path();
    return (running.empty() ? fallback : core::path_from_utf8(running)).parent_path();
}

// Points the OCR bridge at the shipped engine and fixes TESSDATA_PREFIX; runs before any thread exists, the Qt
// application's included.
void setup_ocr(identity::OcrBridge& bridge, const OptionalFeatures& features, const std::filesystem::path& bundle,
               const std::filesystem::path& exe_dir)
{
    counter::setup_bundled_ocr(counter::BundledOcrSetup {
        .has_ocr = features.has_ocr,
        .ocr_import_error = features.ocr_import_error.value_or(std::string()),
        .tesseract_cmd = bundle / "tesseract" / "tesseract.exe",
        .find_engine
        = [&exe_dir] { return identity::find_tesseract_executable(identity::engine_search_inputs_for(exe_dir)); },
        .set_engine_command = [&bridge](const std::string& command) { bridge.set_command(command); },
        .get_environment
        = [environment = platform::process_environment()](const std::string& name) -> std::optional<std::string> {
            auto value = environment(name);
            return value && !value->empty() ? value : std::nullopt;
        },
        .set_environment = &platform::set_process_environment,
    });
    identity::ensure_tesseract_cmd(bridge, identity::engine_search_inputs_for(exe_dir));
    identity::ensure_tesseract_data_dir(identity::engine_search_inputs_for(exe_dir));
}

} // namespace

namespace {

// The program from the single-instance lock to the end of the shutdown; an error that leaves it goes to `guard`,
// which the crash reporter joins as soon as it exists.
int start_and_run_counter(int argc, char** argv, StartFailureGuard& guard)
{
    const platform::EnvironmentLookup environment = platform::process_environment();
    const std::filesystem::path executable = own_executable(argc, argv);

    ProgramContext context;
    context.environment = environment;
    context.executable = executable;
    context.bundle_dir = bundle_dir_for(executable, environment);

    // A second copy ends here with status 0, before the log is opened.
    const counter::SingleInstanceHandle single_instance_handle
        = counter::ensure_single_instance({.name = counter::PROGRAM_LOCK_NAME});

    context.data_dir = platform::data_dir();
    context.log_file = counter::log_file_path(context.data_dir);
    counter::AppLog app_log = counter::setup_application_log({.log_dir = context.data_dir});
    context.log = std::move(app_log.logger);
    context.log_file_failure = std::move(app_log.file_failure);
    // A write killed before its rename left its temporary file; no writer of this copy has run yet.
    if (const std::size_t removed = counter::remove_earlier_temporaries(context.data_dir); removed > 0) {
        context.log->info("[FILES] {} fichier(s) temporaire(s) d'écritures interrompues supprimé(s)", removed);
    }

    context.features = probe_optional_features(machine_feature_probes());
    // The engine's command and TESSDATA_PREFIX are fixed before any thread starts, the Qt application's
    // included: with xcb its constructor already starts one, and the environment must not change under it.
    context.ocr_bridge = std::make_shared<identity::OcrBridge>();
    setup_ocr(*context.ocr_bridge, context.features, context.bundle_dir, executable_folder(executable));
    CounterApplication app(argc, argv);
    core::keep_qt_pool_threads();
    // Qt's own words (standard buttons, a field's context menu) in French, before the first window.
    const QStringList translations
        = ui::qt_translation_folders(QString::fromStdString(core::utf8_of_path(executable_folder(executable))));
    if (ui::install_qt_french(app, translations) == nullptr) {
        context.log->info("Traduction française de Qt absente (qtbase_fr.qm) : textes de Qt en anglais");
    }
    // A quit asked from outside (the session ending, a service stop) ends the running event loop, or a modal
    // dialog's, like the program's own quit; one asked before any loop runs is served by the first one.
    const platform::QuitRequestWatcher quit_requests([] { QCoreApplication::exit(0); });
    // The simulated counter's pictures of shown windows and its clicks; off unless asked for.
    const auto sim_driver = SimWindowDriver::from_environment(environment, context.log);
    auto vitale = std::make_shared<identity::vitale::IdentityService>();

    const counter::Endpoints endpoints = endpoints_from_environment(environment);
    // The running state and the settings store are shared with the program objects, hence with every one-shot
    // thread that holds a share of them.
    const auto settings_store = std::make_shared<settings::ConfigStore>();
    settings::ConfigStore& config = *settings_store;
    // The program's own client for the first-run wizard; the main server's client is built with the objects.
    const auto wizard_http = std::make_shared<const core::HttpClient>();
    settings::LoadConfigSteps load_steps = ui::program_load_config_steps(wizard_http, endpoints.base_api_url);
    note_settings_refusal(load_steps, context.settings_failure);
    const auto cfg = settings::load_config(config, load_steps);
    if (!cfg) {
        return 0;
    }
    const ProbedValues probed = probe_station(*cfg, machine_probes());
    const auto running = std::make_shared<counter::StationState>(
        station_start_from_config(*cfg, probed, nlohmann::json::parse(config.load_ticket_branding().dump()),
                                  context.features.has_win32ui),
        endpoints);
    const counter::StationState& state = *running;

    // Destroyed on this thread, before the application, whichever thread lets go of them last.
    core::ReturnedToOwner<ProgramObjects> objects_end;
    std::shared_ptr<ProgramObjects> program = ProgramObjects::create(context, running, settings_store, objects_end);
    ProgramObjects& objects = *program;
    guard.report_through(objects.crash_reporter);
    objects.vitale = std::move(vitale);
    const infra::EnrolArgs enrol_args{.base_api_url = endpoints.base_api_url,
                                      .num_pharma = nlohmann::json(state.identity().num_pharma),
                                      .pharmacy_id = state.identity().pharmacy_id,
                                      .num_comptoir = state.num_comptoir()};
    start_workstation_auth([&objects, &enrol_args] { objects.device_token->start(enrol_args); }, *main_module_log());

    int status = 0;
    {
        CounterMain counter_main(
            objects, app,
            {.side_panels = {.ovela = ovela_side_panel_factory(objects),
                             .entretien = entretien_side_panel_factory(entretien_host_sources(objects)),
                             .conseil = conseil_side_panel_factory(objects),
                             .trevalix = trevalix_side_panel_factory(objects)},
             .quit_kind = [&quit_requests] { return quit_requests.kind(); }});
        status = counter_main.run();
        // The shutdown steps and their last line are written: a logoff or a shutdown may now end the process.
        quit_requests.shutdown_done();
    }
    // The program's objects go here, the Qt application still alive: once a one-shot thread still holding a share
    // has let go of it, or never, past the bound.
    program.reset();
    if (!objects_end.destroy_within(OBJECTS_RETURN_BOUND_SECONDS)) {
        context.log->info("[SHUTDOWN] Objets du programme encore tenus par une tâche en cours {:.0f} s après "
                          "l'arrêt : laissés à la fin du processus",
                          OBJECTS_RETURN_BOUND_SECONDS);
    }
    static_cast<void>(single_instance_handle);
    return status;
}

} // namespace

int run_counter_program(int argc, char** argv)
{
    // An error that a start-up step lets through, from the single-instance lock on, ends `main` with an error
    // status, reported, without the shutdown steps or the final counters line.
    StartFailureGuard guard(std::cerr);
    return guard.run([argc, argv, &guard] { return start_and_run_counter(argc, argv, guard); });
}

} // namespace velmora::app
