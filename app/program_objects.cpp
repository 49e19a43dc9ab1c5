#include "app/program_objects.h"

#include <QDateTime>

#include "counter/hds/hds_patient_refs.h"
#include "platform/raw_input.h"

#include "core/utf8_path.h"
#include "core/values.h"
#include "counter/hds/hds_patient_refs.h"
#include "counter/hds/hds_resolution.h"
#include "counter/station/station_payloads.h"
#include "entretien/chronic_catalogue.h"
#include "ticket_printer/detect.h"
#include "ui/hub/attachment_box.h"

namespace velmora::app {

std::uint16_t discovery_port(const platform::EnvironmentLookup& environment)
{
    if (environment) {
        if (const auto value = environment(DISCOVERY_PORT_ENV)) {
            const auto port = core::to_int(nlohmann::json(*value));
            if (port && *port >= 0 && *port <= 65535) {
                return static_cast<std::uint16_t>(*port);
            }
        }
    }
    return counter::DISCOVERY_PORT;
}

namespace {

std::string environment_value(const platform::EnvironmentLookup& environment, const char* name)
{
    if (!environment) {
        return {};
    }
    return environment(name).value_or(std::string());
}

counter::StationNumbers station_numbers_of(const counter::StationState& state)
{
    return counter::StationNumbers{.num_pharma = state.identity().num_pharma, .num_comptoir = state.num_comptoir()};
}

counter::StationIdentity station_identity_of(const counter::StationState& state)
{
    return counter::StationIdentity{.pharmacy_id = state.identity().pharmacy_id,
                                    .num_pharma = state.identity().num_pharma,
                                    .num_comptoir = state.num_comptoir()};
}

counter::ReportStation report_station_of(const counter::StationState& state)
{
    const counter::StationInfo& identity = state.identity();
    return counter::ReportStation{
        .num_pharma = identity.num_pharma,
        .num_comptoir = state.num_comptoir(),
        .version = identity.velmora_version,
        .hostname = identity.hostname,
    };
}

} // namespace

counter::StationNumbers ProgramObjects::station_numbers() const
{
    return station_numbers_of(state);
}

counter::StationFacts ProgramObjects::station_facts() const
{
    return counter::station_facts_of(state);
}

counter::ReportStation ProgramObjects::report_station() const
{
    return report_station_of(state);
}

counter::StationIdentity ProgramObjects::station_identity() const
{
    return station_identity_of(state);
}

std::shared_ptr<ProgramObjects> ProgramObjects::create(const ProgramContext& context,
                                                       std::shared_ptr<counter::StationState> state,
                                                       std::shared_ptr<settings::ConfigStore> config)
{
    auto objects = std::make_shared<ProgramObjects>(context, std::move(state), std::move(config));
    objects->build();
    return objects;
}

std::shared_ptr<ProgramObjects> ProgramObjects::create(const ProgramContext& context,
                                                       std::shared_ptr<counter::StationState> state,
                                                       std::shared_ptr<settings::ConfigStore> config,
                                                       core::ReturnedToOwner<ProgramObjects>& owner)
{
    auto objects = owner.share(std::make_unique<ProgramObjects>(context, std::move(state), std::move(config)));
    objects->build();
    return objects;
}

ProgramObjects::ProgramObjects(const ProgramContext& program_context, std::shared_ptr<counter::StationState> station_state,
                               std::shared_ptr<settings::ConfigStore> config_store)
    : context(program_context),
      running(std::move(station_state)),
      settings_store(std::move(config_store)),
      state(*running),
      config(*settings_store),
      secrets(infra::make_machine_secret_store())
{
}

void ProgramObjects::build()
{
    const counter::Endpoints& endpoints = state.endpoints();
    const std::string& base = endpoints.base_api_url;
    const std::string num_pharma = state.identity().num_pharma;
    // The services below are shared with threads that may outlive these objects: their sources hold the running
    // state itself, never these objects.
    const std::shared_ptr<counter::StationState> station = running;
    const auto numbers = [station] { return station_numbers_of(*station); };
    const auto reports_station = [station] { return report_station_of(*station); };

    device_token = std::make_unique<infra::DeviceToken>(http, secrets);

    const auto operator_holder = current_operator;
    usage_stats = std::make_unique<counter::UsageStats>(*http, *clock, counter::UsageStatsOptions{
        .base_url = base,
        .station = numbers,
        .operator_code = [operator_holder]() -> nlohmann::json {
            return operator_holder->operateur_courant_code().value_or(nlohmann::json());
        },
    });
    telemetry = std::make_unique<counter::Telemetry>(*http, *clock,
        counter::TelemetryOptions{.base_url = base, .station = numbers});
    stats_timer = std::make_unique<counter::StatsFlushTimer>(*usage_stats, *telemetry, *clock);
    journal = std::make_shared<counter::SubstitutionEventJournal>(http, *clock, counter::SubstitutionJournalOptions{
        .data_dir = context.data_dir,
        .base_url = base,
        .station = numbers,
        .version = state.identity().velmora_version,
        .hostname = state.identity().hostname,
        .operator_code = [operator_holder] { return operator_holder->operateur_pour_envoi(); },
    });

    main_reports = std::make_shared<counter::MainServerReports>(http, *clock, counter::MainServerReportsOptions{
        .base_url = base,
        .station = [station] { return station_identity_of(*station); },
    });

    recall = std::make_unique<counter::LastEligibilities>(*clock);
    visit_marks = std::make_unique<counter::VisitMarks>(*clock);
    checkup_gate = std::make_unique<counter::CheckupGate>(*clock, state.checkup());
    checkup_qr = std::make_unique<counter::CheckupQr>(config, *clock, counter::CheckupQrOptions{
        .ticket_branding = [station] { return nlohmann::ordered_json::parse(station->ticket_branding().dump()); },
        .operator_code = [operator_holder]() -> nlohmann::json {
            return operator_holder->operateur_courant_code().value_or(nlohmann::json());
        },
        .counter_number = [station]() -> nlohmann::json { return station->num_comptoir(); },
    });
    const auto telemetry_counter = telemetry.get();
    suivi = std::make_shared<identity::SuiviPatient>(identity::SuiviPatientOptions{
        .clock = clock,
        .presence_s = 60.0,
        .compteur = [telemetry_counter](const std::string& nom) { telemetry_counter->mesure(nom); },
    });
    moovcare = std::make_unique<counter::MoovCareGlue>(counter::MoovCareGlueOptions{
        .http_get = counter::moovcare_http_get(http),
        .base_url = base,
        .num_pharma = num_pharma,
        .log = context.log,
    });

    ticket_window = std::make_unique<counter::TicketWindowEligibilities>(counter::TicketWindowSources{
        .marks = *visit_marks,
        .patient_state = patient_state,
        .recall = *recall,
        .moovcare = *moovcare,
        .dans_fenetre = [station] { return station->selection_defaults().eligibilites_dans_fenetre; },
    });
    bon_grippe = std::make_shared<counter::BonGrippeMemory>(counter::BonGrippeMemoryOptions{.clock = clock});
    opioids = std::make_shared<counter::OpioidMemory>(context.bundle_dir
                                                      / core::path_from_utf8(counter::OPIOID_LIST_FILE_NAME));
    test_strips = std::make_shared<counter::TestStrips>(*clock);
    vaccin_autre = std::make_shared<vouchers::MemoireVaccin>(vouchers::MemoireVaccinOptions{.horloge = clock});
    const auto monotonic = clock;
    opioide_scanne = std::make_shared<entretien::MemoireProduit>(
        entretien::PRODUIT_TTL_S, [monotonic] { return monotonic->monotonic(); });
    bon_grippe_identite =
        std::make_shared<vouchers::IdentiteTenue>(vouchers::IdentiteTenueOptions{.horloge = clock});
    interview_context = std::make_unique<counter::InterviewContextProvider>(counter::InterviewContextSources{
        .patient = patient_state,
        .recall = *recall,
        .operateur = *current_operator,
        .vaccin_grippe = *bon_grippe,
        .vaccin_autre = *vaccin_autre,
        .opioide_scanne = *opioide_scanne,
        .ticket_branding = [station] { return station->ticket_branding(); },
        .num_pharma = [station] { return station->identity().num_pharma; },
    });
    build_screen_contacts();

    substitution_store = std::make_shared<counter::SubstitutionRulesStore>(counter::SubstitutionStoreOptions{
        .base_url = base,
        .num_pharma = num_pharma,
        .data_dir = context.data_dir,
        .http = http,
        .clock = clock,
    });

    tls = std::make_unique<infra::TlsClient>(clock);
    eligibility_client = std::make_unique<counter::EligibilityClient>(
        state.eligibility_server(), *tls, state.eligibility_timeout(),
        environment_value(context.environment, ELIGIBILITY_TOKEN_ENV));
    discovery = std::make_unique<counter::EligibilityDiscovery>(state.eligibility_server(), state.last_election(),
        *http, counter::DiscoveryOptions{
            .port = discovery_port(context.environment),
            .lookup_url = endpoints.elig_server_lookup_url,
            .num_pharma = num_pharma,
            .clock = clock,
        });
    insurance = std::make_unique<counter::InsuranceLookup>(state.eligibility_server(), *tls, state.eligibility_timeout(),
        environment_value(context.environment, ELIGIBILITY_TOKEN_ENV));

    hds_queue = std::make_shared<counter::HdsQueue>(counter::default_hds_queue_file(), secrets, clock);
    hds = counter::HdsClient::create(http, counter::HdsClientOptions{
        .hds_base_url = endpoints.hds_api_url,
        .main_base_url = base,
        .station = [station] {
            return counter::HdsStation{.num_pharma = station->identity().num_pharma,
                                       .pharmacy_id = station->identity().pharmacy_id,
                                       .num_comptoir = station->num_comptoir()};
        },
        .queue = hds_queue,
    });
    hds_accompaniments = std::make_unique<counter::HdsAccompaniments>(hds, hds_resolutions, accompaniment_sources());

    hds_refusals = std::make_shared<counter::HdsRefusals>(hds);
    hds_interview_records = std::make_shared<counter::HdsInterviewRecords>(hds, hds_resolutions);

    molecule_fiches = std::make_unique<entretien::MoleculeFiches>(
        entretien::MoleculeFichesSource{.program_dir = context.bundle_dir, .base_url = base});
    ameli_fiches = std::make_unique<ameli::AmeliFiches>(
        context.bundle_dir.empty() ? std::filesystem::path() : context.bundle_dir / "ameli",
        ameli::compiled_step_modules());
    const auto renouv_clock = clock;
    renouv_comptoir = std::make_shared<renewal::Comptoir>(renewal::ComptoirOptions{
        .hds_url = endpoints.hds_api_url,
        .render_url = base,
        .api_key = hds->key_provider(),
        .num_pharma = [station] { return station->identity().num_pharma; },
        .source = "wp",
        .ref_fn = [station](const std::string& nom, const std::string& prenom, const std::string& naissance) {
            return counter::hds_accomp_patient_ref(station->identity().num_pharma, nom, prenom, naissance);
        },
        .http = http,
        .aujourd_hui = [renouv_clock] {
            return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(renouv_clock->wall() * 1000.0)).date();
        },
    });
    renouv_douchette = std::make_unique<renewal::EcouteDouchette>(renewal::EcouteDouchetteOptions{
        .comptoir = renouv_comptoir,
        .suivi = [slot = renouv_suivi] { return slot->courant(); },
        .source = platform::make_raw_input_source(clock),
        .environnement = context.environment,
    });

    log_uploader = std::make_shared<counter::LogUploader>(http, clock, counter::LogUploaderOptions{
        .base_url = base,
        .station = reports_station,
        .wp_log_file = context.log_file,
        .updater_log_file = counter::updater_log_path(context.data_dir),
        .logger = context.log,
    });
    crash_reporter = std::make_shared<counter::CrashReporter>(http, clock, counter::CrashReporterOptions{
        .base_url = base,
        .station = reports_station,
        .logger = context.log,
    });
    install_reporter = std::make_shared<counter::InstallReporter>(
        http, log_uploader,
        counter::InstallReporterOptions {
            .base_url = base,
            .station = reports_station,
            .data_dir = context.data_dir,
            .probes = {
                // The engine search's folder is the Qt application's, read here on the main thread: the report's own
                // thread runs the probe, and may still be running it as the application goes.
                .tesseract_diagnostics =
                    [engine_search = identity::current_engine_search_inputs()] {
                        return core::py_value_text(identity::diagnostics(engine_search).to_json());
                    },
                .detect_receipt_printer = [] { return ticket_printer::detect::detect_receipt_printer(); },
            },
            .logger = context.log,
        });
    printer_inventory = std::make_shared<counter::PrinterInventory>(*clock);

    print = make_print_wiring(PrintWiringInputs{
        .state = running,
        .http = http,
        .usage_stats = usage_stats.get(),
        .checkup_qr = checkup_qr.get(),
        .visit_marks = visit_marks.get(),
        .moovcare = moovcare.get(),
        .recall = recall.get(),
        .checkup_gate = checkup_gate.get(),
    });

    infra::DeviceToken* const token = device_token.get();
    // The settings dialog's test print runs on a one-shot thread: it takes a share of these objects for the
    // length of the print (these objects hold the callable, so it keeps a weak one only).
    const std::weak_ptr<ProgramObjects> program = weak_from_this();
    poste = std::make_unique<counter::PosteGlue>(state, config, counter::PosteGlueServices{
        .reenroler = [token](const nlohmann::json& num_comptoir) { return token->set_num_comptoir(num_comptoir); },
        .imprimer_test = [program](const std::string& nom, const std::string& backend) -> settings::poste::ResultatTest {
            const std::shared_ptr<ProgramObjects> objects = program.lock();
            if (!objects) {
                return {false, std::string("program ended")};
            }
            return objects->print.counter_ticket->print_test_ticket(nom, backend);
        },
        .log = context.log,
    });
}

counter::AccompanimentSources ProgramObjects::accompaniment_sources()
{
    // Stored in these objects: each source takes a share of them for the length of its call only.
    const std::weak_ptr<ProgramObjects> program = weak_from_this();
    const auto current = [program] {
        const std::shared_ptr<ProgramObjects> objects = program.lock();
        if (!objects) {
            throw std::runtime_error("program ended");
        }
        const counter::PatientState patient = objects->patient_state.get_patient_state();
        return counter::CurrentPatientSources{
            .num_pharma = [objects] { return objects->state.identity().num_pharma; },
            .patient = [patient] {
                return counter::CurrentPatient{
                    .names = {.label = patient.label.value_or(""),
                              .nom = patient.nom.value_or(""),
                              .prenom = patient.prenom.value_or("")},
                    .dob = patient.dob.value_or(""),
                };
            },
            .context_patient_ref = [objects] {
                return core::py_text_unless_none(objects->interview_context->_entretien_context(), "patient_ref");
            },
        };
    };
    return counter::AccompanimentSources{
        .current_ref = [current] { return counter::hds_accomp_ref_courant(current()); },
        .current_aliases = [current] { return counter::hds_accomp_aliases_courants(current()); },
        .eval_items = [](const std::string& key) {
            std::vector<counter::EvalItem> items;
            for (const entretien::ChronicEvalItem& item : entretien::interview_entry(key).eval.value().items) {
                items.push_back({item.text, item.theme});
            }
            return items;
        },
        .ask = [](const nlohmann::json& resolution) { return ui::demander_rattachement_dossier(resolution); },
    };
}

void ProgramObjects::build_screen_contacts()
{
    counter::Telemetry* const telemetry_counter = telemetry.get();
    counter::UsageStats* const stats = usage_stats.get();
    // The journal is built first; its identity calls reach the contact points through this object, which
    // outlives both (the contact points are set right below, before any thread can raise an event).
    ecran_journal = std::make_shared<counter::EcranJournal>(counter::EcranJournalOptions{
        .mesure = [telemetry_counter](const std::string& nom, std::int64_t n) { telemetry_counter->mesure(nom, n); },
        .identite_poso = [this](const std::string& nom, const std::string& prenom,
                                const std::optional<std::chrono::year_month_day>& dob, const std::string& source) {
            if (trevalix) {
                trevalix->_trevalix_identity(nom, prenom, std::nullopt, dob, source);
            }
        },
        .identite_poso_reset = [this](const std::string& motif, const std::string& source) {
            if (trevalix) {
                trevalix->_trevalix_identity_reset(motif, source);
            }
        },
        // The controller's held boxes are not reachable through its contact points: none is read.
        .trevalix = {},
    });
    const std::shared_ptr<counter::StationState> station = running;
    trevalix = std::make_shared<counter::TrevalixContact>(counter::TrevalixContactOptions{
        .screen = counter::screen_reading_view(*ecran_journal),
        .mesure = [telemetry_counter](const std::string& nom) { telemetry_counter->mesure(nom); },
        .increment_stat = [stats](const nlohmann::json& items) { stats->increment_stat(items); },
        .base_url = state.endpoints().base_api_url,
        .http = http,
        .station = [station] {
            return counter::ShadowAlertStation{.num_pharma = station->identity().num_pharma,
                                               .num_comptoir = station->num_comptoir(),
                                               .pharmacy_id = station->identity().pharmacy_id,
                                               .version = station->identity().velmora_version};
        },
    });
}

ProgramObjects::~ProgramObjects() = default;

} // namespace velmora::app
